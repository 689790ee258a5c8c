#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "core/environment.h"
#include "texts/failure_reason.h"
#include "texts/text_dictionary.h"

// An answer whose status is an error (400 to 599), with its raw "Retry-After".
class HttpStatusFailure : public ReasonedFailure {
public:
    HttpStatusFailure(long status, QByteArray retry_after, const QString& url);

    long status() const { return status_; }
    const QByteArray& retry_after() const { return retry_after_; }

private:
    long status_;
    QByteArray retry_after_;
};

// Whether another try may succeed where this one failed: a refused, timed out, silent or cut
// connection, or a server busy or down for a moment (408, 429, 500, 502, 503, 504). An unknown
// host, a refused certificate, any other status or a file the download cannot write is no
// better a moment later.
bool is_transient(const std::exception& failure);

// The wait a "Retry-After" asks for, whole seconds or an HTTP date against `now`, at most two
// minutes; nothing when it is neither.
std::optional<std::chrono::seconds> retry_after_wait(const QByteArray& value, const QDateTime& now);

// The wait before retry number `retry` (from 0): 2, 4, 8, 16 then 32 s, moved by a tenth times
// `jitter` (in [-1, 1]) so that launchers cut off together do not come back together.
std::chrono::milliseconds backoff_wait(int retry, double jitter);

// The retries of one download: after a transient failure it waits, in quarter-second slices
// that a pause or a cancel ends at once, and tells the seconds left. Five retries in a row
// that bring nothing give up; a try that brought bytes starts the back-off again.
class DownloadRetry {
public:
    static constexpr int kRetries = 5;

    enum class Turn {
        GiveUp,   // the failure is the download's
        Retry,    // the wait is over: try again
        Stopped,  // a pause or a cancel ended the wait
    };

    // `keep_going` is asked in front of every slice; `waiting` gets the whole seconds left at
    // each change, then 0 when the next try begins.
    DownloadRetry(RetryClock clock, std::function<bool()> keep_going,
                  std::function<void(int seconds_left)> waiting);

    // After a try failed with `failure`; `progressed`: the try brought bytes the file did not
    // hold before.
    Turn after_failure(const std::exception& failure, bool progressed);

private:
    std::optional<std::chrono::milliseconds> wait_for(const std::exception& failure);
    bool wait(std::chrono::milliseconds total);

    RetryClock clock_;
    std::function<bool()> keep_going_;
    std::function<void(int)> waiting_;
    int retries_ = 0;  // in a row without progress
};

// The status of a wait before another try: "Nouvelle tentative dans {} s...".
QString retry_status(const TextDictionary& texts, int seconds_left);
