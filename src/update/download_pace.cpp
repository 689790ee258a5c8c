#include "update/download_pace.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace {
constexpr double kMebibyte = 1048576.0;
// A debt below a byte is rounding: paid with the next piece.
constexpr double kOwedAtMost = 1.0;
}  // namespace

double DownloadPace::steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void DownloadPace::sleep_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

DownloadPace::DownloadPace(const std::atomic<int>& limit, Clock clock, Sleep sleep)
    : limit_(limit), clock_(std::move(clock)), sleep_(std::move(sleep)) {}

double DownloadPace::rate() const { return limit_in_force_ * kMebibyte; }

void DownloadPace::refill(int limit, double now) {
    if (limit_in_force_ > 0) {
        tokens_ = std::min(tokens_ + (now - refilled_at_) * rate(), rate() * kBurst);
        refilled_at_ = now;
    }
    limit = std::max(limit, 0);
    if (limit == limit_in_force_) {
        return;
    }
    const double owed = std::max(-tokens_, 0.0);
    if (limit_in_force_ > 0) {
        // What is still owed goes through under the next limit, or under none.
        Span& last = account_.back();
        last.bytes -= std::llround(owed);
        last.seconds = now - span_start_;
    }
    limit_in_force_ = limit;
    tokens_ = 0.0;
    if (limit > 0) {
        account_.push_back({limit, std::llround(owed), 0.0});
        tokens_ = -owed;
        refilled_at_ = now;
        span_start_ = now;
    }
}

void DownloadPace::take(qint64 bytes, const std::function<bool()>& go_on) {
    const int limit = limit_.load(std::memory_order_relaxed);
    if (limit <= 0 && limit_in_force_ == 0) {
        return;
    }
    double now = clock_();
    refill(limit, now);
    if (limit_in_force_ == 0) {
        return;
    }
    tokens_ -= static_cast<double>(bytes);
    account_.back().bytes += bytes;
    while (tokens_ < -kOwedAtMost) {
        sleep_(std::min(kSlice, -tokens_ / rate()));
        now = clock_();
        refill(limit_.load(std::memory_order_relaxed), now);
        if (limit_in_force_ == 0 || (go_on && !go_on())) {
            break;
        }
    }
    if (limit_in_force_ > 0) {
        account_.back().seconds = now - span_start_;
    }
}

std::vector<DownloadPace::Span> DownloadPace::take_account() {
    limit_in_force_ = 0;
    tokens_ = 0.0;
    return std::exchange(account_, {});
}

QString limit_text(int limit) { return QString::number(limit) + QStringLiteral(" Mo/s"); }

QString pace_account_text(const std::vector<DownloadPace::Span>& account) {
    QStringList spans;
    for (const DownloadPace::Span& span : account) {
        spans << QStringLiteral("%1 pendant %2 s (%3 Mo)")
                     .arg(limit_text(span.limit))
                     .arg(span.seconds, 0, 'f', 1)
                     .arg(static_cast<double>(span.bytes) / kMebibyte, 0, 'f', 2);
    }
    return spans.join(QStringLiteral(", "));
}
