#include "update/download_loop.h"

#include <QIODevice>
#include <chrono>
#include <cmath>

#include "core/worker_signals.h"
#include "update/download_pace.h"
#include "update/write_failure.h"

namespace {
constexpr double kReportInterval = 0.2;  // seconds
constexpr double kMebibyte = 1048576.0;
}  // namespace

QString percentage_text(qint64 written, qint64 total) {
    const double percent = static_cast<double>(written) / static_cast<double>(total) * 100.0;
    return QString::number(static_cast<qint64>(std::trunc(percent))) + QLatin1Char('%');
}

QString speed_text(double bytes_per_second) {
    return QString::number(bytes_per_second / kMebibyte, 'f', 2) + QStringLiteral(" Mo/s");
}

double DownloadLoop::steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

DownloadLoop::DownloadLoop(QIODevice& file, WorkerSignals& signals, qint64 total, qint64 written,
                           Check check, Clock clock)
    : DownloadLoop([&file](QByteArrayView chunk) { write_whole(file, chunk); }, signals, total,
                   written, std::move(check), std::move(clock)) {}

DownloadLoop::DownloadLoop(Write write, WorkerSignals& signals, qint64 total, qint64 written,
                           Check check, Clock clock)
    : write_(std::move(write)),
      signals_(signals),
      check_(std::move(check)),
      clock_(std::move(clock)),
      total_(total),
      written_(written),
      last_report_(clock_()) {}

bool DownloadLoop::feed(QByteArrayView chunk) {
    if (check_ && !check_()) {
        return false;
    }
    if (chunk.isEmpty()) {
        write_(chunk);  // the body stalls: what the writer holds goes to the file
        return true;
    }
    write_(chunk);
    written_ += chunk.size();
    since_report_ += chunk.size();

    const double now = clock_();
    const double elapsed = now - last_report_;
    if (elapsed >= kReportInterval) {
        if (total_ > 0) {
            const double speed = static_cast<double>(since_report_) / elapsed;
            Q_EMIT signals_.progress_val_updated(static_cast<double>(written_) /
                                                 static_cast<double>(total_));
            Q_EMIT signals_.progress_text_updated(percentage_text(written_, total_),
                                                  speed_text(speed));
            estimate_.sample(since_report_, elapsed);
            Q_EMIT signals_.progress_detail_updated(
                written_, total_, estimate_.seconds_left(total_ - written_).value_or(-1.0));
        }
        last_report_ = now;
        since_report_ = 0;
    }
    if (pace_) {
        pace_->take(chunk.size(), check_);
    }
    return true;
}
