#include "update/download_estimate.h"

#include <QLocale>
#include <cmath>

namespace {
constexpr double kSmoothingSeconds = 3.0;  // the rate's memory
constexpr double kMebibyte = 1048576.0;
constexpr double kGibibyte = 1024.0 * kMebibyte;

QString size_number(double value, const QLocale& locale) {
    return locale.toString(value, 'f', value < 100.0 ? 1 : 0);
}

QString duration_text(double seconds) {
    const auto whole = static_cast<qint64>(std::ceil(seconds));
    if (whole < 60) {
        return QStringLiteral("%1 s").arg(whole);
    }
    if (whole < 3600) {
        return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
    }
    return QStringLiteral("%1 h %2 min").arg(whole / 3600).arg(whole % 3600 / 60);
}
}  // namespace

void DownloadEstimate::sample(qint64 bytes, double seconds) {
    if (!(seconds > 0.0)) {
        return;
    }
    const double rate = static_cast<double>(bytes) / seconds;
    // The weight of a sample grows with the time it covers, so irregular reports smooth alike.
    const double weight = 1.0 - std::exp(-seconds / kSmoothingSeconds);
    rate_ = rate_ ? *rate_ + weight * (rate - *rate_) : rate;
}

std::optional<double> DownloadEstimate::seconds_left(qint64 remaining) const {
    if (!rate_ || !(*rate_ > 0.0)) {
        return std::nullopt;
    }
    return static_cast<double>(std::max<qint64>(remaining, 0)) / *rate_;
}

QString download_detail_text(qint64 written, qint64 total, std::optional<double> seconds_left,
                             const QString& lang_code) {
    const bool english = lang_code == QStringLiteral("en");
    QLocale locale(english ? QLocale::English : QLocale::French);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const bool giga = static_cast<double>(total) >= kGibibyte;
    const double unit = giga ? kGibibyte : kMebibyte;
    const QString unit_name = giga ? (english ? QStringLiteral("GB") : QStringLiteral("Go"))
                                   : (english ? QStringLiteral("MB") : QStringLiteral("Mo"));
    QString text = size_number(static_cast<double>(written) / unit, locale) +
                   QStringLiteral(" / ") + size_number(static_cast<double>(total) / unit, locale) +
                   QLatin1Char(' ') + unit_name;
    if (seconds_left) {
        text += QStringLiteral(" - ") + duration_text(*seconds_left);
    }
    return text;
}
