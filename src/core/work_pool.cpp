#include "core/work_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/platform/usable_cores.h"

std::size_t pool_threads(int asked, std::size_t most) {
    if (asked > 0) {
        return static_cast<std::size_t>(asked);
    }
    const std::size_t cores = platform::usable_cores();
    return std::clamp<std::size_t>(cores, 1, std::max<std::size_t>(most, 1));
}

WorkPool::WorkPool(std::size_t jobs) : jobs_(jobs), chain_count_(jobs), done_(jobs, false) {}

WorkPool::WorkPool(std::vector<std::vector<std::size_t>> chains)
    : jobs_([&] {
          std::size_t jobs = 0;
          for (const auto& chain : chains) jobs += chain.size();
          return jobs;
      }()),
      chains_(std::move(chains)),
      chain_count_(chains_.size()),
      done_(jobs_, false) {}

WorkPool::~WorkPool() {
    stop();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

std::size_t WorkPool::start(std::size_t threads, Job job) {
    job_ = std::move(job);
    const std::size_t wanted = std::min(std::max<std::size_t>(threads, 1), chain_count_);
    threads_.reserve(wanted);
    for (std::size_t worker = 0; worker < wanted; ++worker) {
        {
            const std::lock_guard lock(mutex_);
            ++running_;
        }
        try {
            threads_.emplace_back([this, worker] { work(worker); });
        } catch (const std::system_error&) {
            {
                const std::lock_guard lock(mutex_);
                --running_;
                changed_.notify_all();
            }
            if (threads_.empty()) {
                throw;
            }
            break;
        }
    }
    return threads_.size();
}

void WorkPool::stop() {
    const std::lock_guard lock(mutex_);  // so that no waiter misses it
    stopped_ = true;
    changed_.notify_all();
}

bool WorkPool::cancelled(std::size_t job) const {
    return stopped_.load() || job > first_failed_.load();
}

bool WorkPool::wait_for_first(std::size_t count) {
    std::unique_lock lock(mutex_);
    waited_for_ = count;
    changed_.wait(lock, [&] {
        return done_in_a_row_ >= count || failure_ || stopped_.load() || running_ == 0;
    });
    waited_for_ = 0;
    return done_in_a_row_ >= count;
}

std::optional<WorkPool::Failure> WorkPool::join() {
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    if (!failure_) {
        return std::nullopt;
    }
    return Failure{first_failed_.load(), failure_};
}

std::optional<WorkPool::Failure> WorkPool::join(std::chrono::milliseconds period,
                                                const std::function<void()>& tick) {
    std::unique_lock lock(mutex_);
    while (!changed_.wait_for(lock, period, [this] { return running_ == 0; })) {
        lock.unlock();  // the tick is not made under the pool's lock
        tick();
        lock.lock();
    }
    lock.unlock();
    return join();
}

void WorkPool::work(std::size_t worker) {
    for (std::size_t chain = next_chain_++; chain < chain_count_ && !stopped_.load();
         chain = next_chain_++) {
        if (chains_.empty()) {
            run(chain, worker);
        } else {
            for (const std::size_t job : chains_[chain]) run(job, worker);
        }
    }
    const std::lock_guard lock(mutex_);
    if (--running_ == 0) {
        changed_.notify_all();
    }
}

void WorkPool::run(std::size_t job, std::size_t worker) {
    if (cancelled(job)) {
        return;
    }
    try {
        job_(job, worker);
    } catch (...) {
        const std::lock_guard lock(mutex_);
        if (job < first_failed_.load()) {
            failure_ = std::current_exception();
            first_failed_ = job;
        }
        changed_.notify_all();
        return;
    }
    const std::lock_guard lock(mutex_);
    done_[job] = true;
    const std::size_t before = done_in_a_row_;
    while (done_in_a_row_ < jobs_ && done_[done_in_a_row_]) {
        ++done_in_a_row_;
    }
    if (before < waited_for_ && done_in_a_row_ >= waited_for_) {
        changed_.notify_all();
    }
}

void run_jobs(std::size_t jobs, std::size_t threads, const std::function<void(std::size_t)>& job) {
    WorkPool pool(jobs);
    pool.start(threads, [&job](std::size_t index, std::size_t) { job(index); });
    if (const auto failure = pool.join()) {
        std::rethrow_exception(failure->error);
    }
}
