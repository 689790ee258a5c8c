#pragma once

#include <mutex>
#include <utility>

// A value shared by the UI thread and the workers: read and written whole, under a lock, so a
// reader never sees one half-written. Maps are kept as shared pointers to immutable values and
// swapped whole.
template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
