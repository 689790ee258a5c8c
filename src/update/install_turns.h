#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "state/launcher_state.h"

// At most one install runs and at most one waits. An install started while the running one has
// not yet seen a pause or a cancel waits for it on its own thread, so the archive and the
// extraction folder never have two writers; a further start would only repeat the waiting one.
class InstallTurns {
public:
    // Books the place of the waiting install, before its worker starts, with the target it
    // installs (none for a repair): false when one waits already (it is then not started).
    bool book(std::optional<InstallTarget> target = std::nullopt) {
        const std::lock_guard<std::mutex> lock(booking_);
        if (waiting_.load() != 0) {
            return false;
        }
        target_ = std::move(target);
        waiting_ = 1;
        return true;
    }

    // Gives the waiting install `target` instead of its own: false when nothing waits, or a
    // repair does.
    bool retarget(InstallTarget target) {
        const std::lock_guard<std::mutex> lock(booking_);
        if (waiting_.load() == 0 || !target_) {
            return false;
        }
        target_ = std::move(target);
        return true;
    }

    // Gives the place back when the booked worker could not be started.
    void cancel_booking() {
        const std::lock_guard<std::mutex> lock(booking_);
        target_.reset();
        waiting_ = 0;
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
            const std::lock_guard<std::mutex> booking(turns_.booking_);
            target_ = std::move(turns_.target_);
            turns_.target_.reset();
            --turns_.waiting_;
        }
        // Whether another install waits for this one to end.
        bool others_waiting() const { return turns_.waiting() > 0; }
        // The target it was booked with (last given by retarget); none for a repair.
        const std::optional<InstallTarget>& target() const { return target_; }

    private:
        InstallTurns& turns_;
        std::unique_lock<std::mutex> lock_;
        std::optional<InstallTarget> target_;
    };

    // Booked installs that do not hold their turn yet: 0 or 1.
    int waiting() const { return waiting_.load(); }

    // Booked installs held back by the running one: 0 or 1. Tests wait for it to know that
    // a second install got as far as it may while the first runs.
    int held_back() const { return held_back_.load(); }

private:
    std::mutex running_;
    std::mutex booking_;                   // guards target_ and the booking's changes
    std::optional<InstallTarget> target_;  // the waiting install's
    std::atomic<int> waiting_{0};
    std::atomic<int> held_back_{0};
};
