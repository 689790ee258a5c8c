#include "core/worker_threads.h"

#include <exception>

#include "core/logging.h"

WorkerThreads::~WorkerThreads() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) {
        worker.thread.join();
    }
}

void WorkerThreads::reap_finished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void WorkerThreads::start(std::function<void()> body) {
    std::lock_guard lock(mutex_);
    reap_finished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(body), finished] {
        // Each worker catches its own failures; this is the net under them.
        try {
            body();
        } catch (const std::exception& failure) {
            vlog::error(QStringLiteral("Erreur non gérée dans un worker"), failure);
        } catch (...) {
            vlog::error(QStringLiteral("Erreur non gérée dans un worker"));
        }
        finished->store(true);
    });
    workers_.push_back(Worker{std::move(finished), std::move(thread)});
}

int WorkerThreads::running() {
    std::lock_guard lock(mutex_);
    reap_finished();
    return static_cast<int>(workers_.size());
}
