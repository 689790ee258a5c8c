#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <vector>

// Holds a download to the player's speed limit: a token bucket that the download loop hands
// every piece it writes. While the bucket is short it waits in slices of at most kSlice, and at
// each one reads the limit again (a change applies to the running download at once; none ends
// the wait) and asks whether to go on, so that a pause or a cancel still acts within a slice.
// Not shared between threads.
class DownloadPace {
public:
    // Seconds on a steady clock; tests give their own clock and sleep.
    using Clock = std::function<double()>;
    using Sleep = std::function<void(double seconds)>;

    static constexpr double kSlice = 0.1;  // seconds
    // What a bucket keeps of a quiet moment (the network slower than the limit): this many
    // seconds of the limit, so that a burst after it stays short.
    static constexpr double kBurst = 0.1;

    static double steady_seconds();
    static void sleep_seconds(double seconds);

    // `limit` is in MiB/s (the unit of the speed label), 0 for none; it outlives the pace.
    explicit DownloadPace(const std::atomic<int>& limit,
                          Clock clock = &DownloadPace::steady_seconds,
                          Sleep sleep = &DownloadPace::sleep_seconds);

    // Counts `bytes` just written and waits until the limit in force has let them through, the
    // limit is lifted, or `go_on` (when given) answers false.
    void take(qint64 bytes, const std::function<bool()>& go_on);

    // A stretch of time under one limit: what it let through, and how long it lasted.
    struct Span {
        int limit = 0;  // MiB/s
        qint64 bytes = 0;
        double seconds = 0.0;
    };
    // The stretches since the last call, in order, which it forgets.
    std::vector<Span> take_account();

private:
    // Refills the bucket up to `now` at the limit in force; a new limit opens a new span, which
    // takes over what the last one still owed and starts without savings.
    void refill(int limit, double now);
    double rate() const;  // bytes per second

    const std::atomic<int>& limit_;
    Clock clock_;
    Sleep sleep_;
    int limit_in_force_ = 0;  // 0: none, the bucket is empty and idle
    double tokens_ = 0.0;     // bytes allowed now; negative: owed
    double refilled_at_ = 0.0;
    double span_start_ = 0.0;
    std::vector<Span> account_;
};

// A limit as the player reads it: "5 Mo/s", the unit of the speed label in both languages.
QString limit_text(int limit);

// The account for the log: "1 Mo/s pendant 2.0 s (2.00 Mo)" for each span, joined by ", ".
QString pace_account_text(const std::vector<DownloadPace::Span>& account);
