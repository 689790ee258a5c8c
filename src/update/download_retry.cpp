#include "update/download_retry.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTimeZone>
#include <algorithm>
#include <cstring>
#include <thread>

#include "core/logging.h"
#include "update/https_client.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kSlice{250};
constexpr seconds kFirstWait{2};
constexpr seconds kLongestAsked{120};

bool transient_status(long status) {
    switch (status) {
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504: return true;
        default: return false;
    }
}

// The transport failures of the HTTPS client that a moment may mend.
bool transient_transport(const char* key) {
    for (const char* transient :
         {"err_unreachable", "err_timeout", "err_idle", "err_interrupted"}) {
        if (std::strcmp(key, transient) == 0) return true;
    }
    return false;
}

}  // namespace

HttpStatusFailure::HttpStatusFailure(long status, QByteArray retry_after, const QString& url)
    : ReasonedFailure("err_http", "Réponse HTTP {}", QString::number(status), url),
      status_(status),
      retry_after_(std::move(retry_after)) {}

bool is_transient(const std::exception& failure) {
    if (const auto* answer = dynamic_cast<const HttpStatusFailure*>(&failure)) {
        return transient_status(answer->status());
    }
    const auto* transport = dynamic_cast<const HttpsError*>(&failure);
    return transport != nullptr && transient_transport(transport->key());
}

std::optional<seconds> retry_after_wait(const QByteArray& value, const QDateTime& now) {
    const bool digits = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (digits) {
        // Held at the bound as it is read: any number of digits fits.
        qint64 asked = 0;
        for (const char c : value) {
            asked = std::min<qint64>(asked * 10 + (c - '0'), kLongestAsked.count());
        }
        return seconds(asked);
    }
    // The date form, as RFC 9110 makes senders write it: "Sun, 06 Nov 1994 08:49:37 GMT".
    const QDateTime read = QLocale::c().toDateTime(
        QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!read.isValid()) return std::nullopt;
    const QDateTime date(read.date(), read.time(), QTimeZone::utc());
    return seconds(std::clamp<qint64>(now.secsTo(date), 0, kLongestAsked.count()));
}

milliseconds backoff_wait(int retry, double jitter) {
    const double base = static_cast<double>(milliseconds(kFirstWait).count() << retry);
    return milliseconds(static_cast<qint64>(base * (1.0 + std::clamp(jitter, -1.0, 1.0) / 10.0)));
}

DownloadRetry::DownloadRetry(RetryClock clock, std::function<bool()> keep_going,
                             std::function<void(int seconds_left)> waiting)
    : clock_(std::move(clock)), keep_going_(std::move(keep_going)), waiting_(std::move(waiting)) {
    if (!clock_.sleep)
        clock_.sleep = [](milliseconds slice) { std::this_thread::sleep_for(slice); };
    if (!clock_.jitter) {
        clock_.jitter = [] { return QRandomGenerator::global()->generateDouble() * 2.0 - 1.0; };
    }
    if (!clock_.now) clock_.now = [] { return QDateTime::currentDateTimeUtc(); };
}

DownloadRetry::Turn DownloadRetry::after_failure(const std::exception& failure, bool progressed) {
    if (progressed) retries_ = 0;
    const std::optional<milliseconds> pause = wait_for(failure);
    if (!pause) return Turn::GiveUp;
    if (retries_ == kRetries) {
        vlog::warning(
            QStringLiteral("Téléchargement abandonné après %1 nouvelles tentatives").arg(kRetries));
        return Turn::GiveUp;
    }
    ++retries_;
    vlog::warning(QStringLiteral("Téléchargement interrompu (%1) : nouvelle tentative %2/%3 dans "
                                 "%4 ms")
                      .arg(QString::fromUtf8(failure.what()))
                      .arg(retries_)
                      .arg(kRetries)
                      .arg(pause->count()));
    return wait(*pause) ? Turn::Retry : Turn::Stopped;
}

std::optional<milliseconds> DownloadRetry::wait_for(const std::exception& failure) {
    if (!is_transient(failure)) return std::nullopt;
    if (const auto* answer = dynamic_cast<const HttpStatusFailure*>(&failure)) {
        if (const std::optional<seconds> asked =
                retry_after_wait(answer->retry_after(), clock_.now())) {
            return *asked;
        }
    }
    return backoff_wait(retries_, clock_.jitter());
}

bool DownloadRetry::wait(milliseconds total) {
    int told = -1;
    for (milliseconds left = total; left > milliseconds(0);) {
        if (!keep_going_()) return false;
        const int seconds_left = static_cast<int>((left.count() + 999) / 1000);
        if (seconds_left != told) {
            waiting_(seconds_left);
            told = seconds_left;
        }
        const milliseconds slice = std::min(left, kSlice);
        clock_.sleep(slice);
        left -= slice;
    }
    if (!keep_going_()) return false;
    waiting_(0);
    return true;
}

QString retry_status(const TextDictionary& texts, int seconds_left) {
    return texts.format("dl_retry", "Nouvelle tentative dans {} s...",
                        QString::number(seconds_left));
}
