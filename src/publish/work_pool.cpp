#include "publish/work_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

int pool_size(int threads) {
    if (threads > 0) {
        return threads;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void run_in_parallel(std::size_t count, int threads,
                     const std::function<void(std::size_t index)>& task) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first_failure;
    std::mutex failure_mutex;
    const auto work = [&] {
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count || failed.load()) {
                return;
            }
            try {
                task(index);
            } catch (...) {
                const std::lock_guard lock(failure_mutex);
                if (!first_failure) {
                    first_failure = std::current_exception();
                }
                failed = true;
            }
        }
    };
    const std::size_t helpers =
        std::min(static_cast<std::size_t>(pool_size(threads)), std::max<std::size_t>(count, 1)) - 1;
    std::vector<std::jthread> pool;
    pool.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        pool.emplace_back(work);
    }
    work();
    pool.clear();  // joins
    if (first_failure) {
        std::rethrow_exception(first_failure);
    }
}
