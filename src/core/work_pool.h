#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The threads a pool gets: `asked` when above 0, else one per core it may run on, at most
// `most`.
std::size_t pool_threads(int asked, std::size_t most = std::numeric_limits<std::size_t>::max());

// A few threads running numbered jobs, the answer being that of running them one by one in job
// order up to the first failure. The threads take the jobs in order from a shared index; a job
// fails by throwing. The failure of the lowest job is kept, whatever the order the threads met
// failures in, and the jobs after it start no more (those before it still run: one of them may
// fail first). Plain std::threads, no thread_local state: mingw's thread exit crashed on both.
class WorkPool {
public:
    // `job` is the job's number; `worker` the thread's, from 0, for state of one thread each
    // (a buffer, a handle) that its jobs use one after the other.
    using Job = std::function<void(std::size_t job, std::size_t worker)>;

    struct Failure {
        std::size_t job;
        std::exception_ptr error;
    };

    // Jobs 0 to `jobs` - 1, taken in that order.
    explicit WorkPool(std::size_t jobs);
    // Every job number once in `chains`: a chain is taken whole by one thread, which runs its
    // jobs in the chain's order, and the chains are taken in the order given. Jobs that must
    // not run side by side go in one chain.
    explicit WorkPool(std::vector<std::vector<std::size_t>> chains);
    // Stops and joins: no thread outlives the pool.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Starts up to `threads` threads (no more than there are chains) running `job`; once only.
    // A thread that cannot start leaves the work to those that did; throws std::system_error
    // when none could.
    std::size_t start(std::size_t threads, Job job);

    // No job starts any more; jobs running ask `cancelled`.
    void stop();
    // Whether job `job` is no longer wanted: stop() was called or a job before it failed. A
    // long job asks between its steps.
    bool cancelled(std::size_t job) const;

    // Waits until jobs 0 to `count` - 1 have all run without failure (true), or until they
    // cannot: a job failed, stop() was called or every thread has ended (false).
    bool wait_for_first(std::size_t count);

    // Waits until every thread has ended, then returns the failure of the lowest job, if any.
    std::optional<Failure> join();
    // The same, calling `tick` on the calling thread every `period` while threads run.
    std::optional<Failure> join(std::chrono::milliseconds period,
                                const std::function<void()>& tick);

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    void work(std::size_t worker);
    void run(std::size_t job, std::size_t worker);

    const std::size_t jobs_;
    const std::vector<std::vector<std::size_t>> chains_;  // empty: jobs in order, one a chain
    const std::size_t chain_count_;
    Job job_;
    std::atomic<std::size_t> next_chain_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<std::size_t> first_failed_{kNone};

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    std::exception_ptr failure_;
    std::vector<bool> done_;         // by job: ran without failure
    std::size_t done_in_a_row_ = 0;  // jobs done from job 0 on
    std::size_t waited_for_ = 0;     // what wait_for_first waits for; 0 when nobody waits
    std::size_t running_ = 0;        // threads started and not ended

    std::vector<std::thread> threads_;
};

// Runs job(i) for i from 0 to `jobs` - 1 on up to `threads` threads of a pool and rethrows the
// failure of the lowest job once they have all ended.
void run_jobs(std::size_t jobs, std::size_t threads, const std::function<void(std::size_t)>& job);
