#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The time left of a download, from a rate smoothed over the last few seconds: one slow or
// fast chunk moves it a little, a lasting change of the network within a few reports.
class DownloadEstimate {
public:
    // `bytes` arrived over `seconds` (the interval since the previous sample).
    void sample(qint64 bytes, double seconds);

    // Seconds until `remaining` more bytes are in, or nothing before the first sample and
    // while nothing arrives.
    std::optional<double> seconds_left(qint64 remaining) const;

private:
    std::optional<double> rate_;  // bytes per second
};

// "12,4 / 328 Mo - 1 min 20 s" in French (any language but English, as the texts), "12.4 /
// 328 MB - 1 min 20 s" in English; without the time left, the sizes alone. Sizes under 100
// keep one decimal; from 1024 MiB the total counts in Go / GB.
QString download_detail_text(qint64 written, qint64 total, std::optional<double> seconds_left,
                             const QString& lang_code);
