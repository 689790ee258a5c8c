#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// Starts the short-lived worker threads. In the running launcher they are never waited for:
// the process ends with the event loop (platform::end_process), wherever they are. The destructor,
// which only tests reach, joins them so that no worker outlives the controller it uses.
class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads();

    // Runs `body` on a new thread. A failure escaping `body` is logged, never rethrown.
    void start(std::function<void()> body);

    // Workers whose body has not returned yet. Tests wait for zero before asserting that a
    // flow started nothing more; what the workers emitted is then queued on the UI thread.
    int running();

private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> finished;
        std::thread thread;
    };
    void reap_finished();  // joins the workers that have ended; mutex_ held

    std::mutex mutex_;
    std::list<Worker> workers_;
};
