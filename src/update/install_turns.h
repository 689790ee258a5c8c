#pragma once

#include <atomic>
#include <mutex>

// At most one install at a time. A second install started while the first has not yet seen a
// pause or a cancel waits for it on its own thread, so the archive and the extraction folder
// never have two writers.
class InstallTurns {
public:
    // Held for a whole install: waits until no other install holds one.
    class Turn {
    public:
        explicit Turn(InstallTurns& turns) : turns_(turns), lock_(take(turns)) {}
        // Whether another install waits for this one to end.
        bool others_waiting() const { return turns_.waiting() > 0; }

    private:
        static std::unique_lock<std::mutex> take(InstallTurns& turns) {
            ++turns.waiting_;
            std::unique_lock lock(turns.running_);
            --turns.waiting_;
            return lock;
        }
        InstallTurns& turns_;
        std::unique_lock<std::mutex> lock_;
    };

    int waiting() const { return waiting_.load(); }

private:
    std::mutex running_;
    std::atomic<int> waiting_{0};
};
