#pragma once

#include <atomic>
#include <mutex>

// At most one install runs and at most one waits. An install started while the running one has
// not yet seen a pause or a cancel waits for it on its own thread, so the archive and the
// extraction folder never have two writers; a further start would only repeat the waiting one.
class InstallTurns {
public:
    // Books the place of the waiting install, before its worker starts: false when an install
    // waits already (it is then not started).
    bool book() {
        int none = 0;
        return waiting_.compare_exchange_strong(none, 1);
    }

    // Held for a whole booked install: waits until the running one, if any, has ended.
    class Turn {
    public:
        explicit Turn(InstallTurns& turns)
            : turns_(turns), lock_(turns.running_, std::try_to_lock) {
            if (!lock_.owns_lock()) {
                ++turns_.held_back_;
                lock_.lock();
                --turns_.held_back_;
            }
            --turns_.waiting_;
        }
        // Whether another install waits for this one to end.
        bool others_waiting() const { return turns_.waiting() > 0; }

    private:
        InstallTurns& turns_;
        std::unique_lock<std::mutex> lock_;
    };

    // Booked installs that do not hold their turn yet: 0 or 1.
    int waiting() const { return waiting_.load(); }

    // Booked installs held back by the running one: 0 or 1. Tests wait for it to know that
    // a second install got as far as it may while the first runs.
    int held_back() const { return held_back_.load(); }

private:
    std::mutex running_;
    std::atomic<int> waiting_{0};
    std::atomic<int> held_back_{0};
};
