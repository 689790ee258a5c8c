#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <functional>

#include "update/download_estimate.h"

class DownloadPace;
class QIODevice;
class WorkerSignals;

// The texts of a progress report: "47%" (truncated) and "3.47 Mo/s".
QString percentage_text(qint64 written, qint64 total);
QString speed_text(double bytes_per_second);

// Streams a response body into a file, chunk by chunk, and reports progress through
// WorkerSignals at most once per 0.2 s: the fraction written / total, then the percentage and
// speed texts, then the sizes and the smoothed time left. Nothing is reported while the total is
// unknown (0). The fraction is not capped: a server sending more than it announced shows more than
// 100%. With a pace, every chunk then waits for the speed limit.
class DownloadLoop {
public:
    // Seconds on a steady clock with sub-second resolution; tests give their own.
    using Clock = std::function<double()>;
    // Asked in front of every chunk, empty ones included; false ends the loop there.
    using Check = std::function<bool()>;
    // Puts a chunk into the file, whole, or throws. An empty one says that the body stalls: a
    // writer holding bytes back puts them into the file.
    using Write = std::function<void(QByteArrayView chunk)>;

    static double steady_seconds();

    // `written` is what the file already holds (a resume); `total` the expected final size.
    DownloadLoop(QIODevice& file, WorkerSignals& signals, qint64 total, qint64 written,
                 Check check = {}, Clock clock = &DownloadLoop::steady_seconds);
    // The same, writing through `write` (a writer thread's queue).
    DownloadLoop(Write write, WorkerSignals& signals, qint64 total, qint64 written,
                 Check check = {}, Clock clock = &DownloadLoop::steady_seconds);

    // Runs the check, then writes, counts and maybe reports the chunk. Returns false when the
    // check ended the loop (the chunk is not written). Throws when the write fails.
    bool feed(QByteArrayView chunk);
    // Holds the chunks to `pace`'s limit from now on; it outlives the loop. Its waits ask the
    // check too.
    void pace_by(DownloadPace& pace) { pace_ = &pace; }

    qint64 written() const { return written_; }

private:
    Write write_;
    WorkerSignals& signals_;
    Check check_;
    Clock clock_;
    DownloadPace* pace_ = nullptr;
    qint64 total_;
    qint64 written_;
    qint64 since_report_ = 0;
    double last_report_;
    DownloadEstimate estimate_;
};
