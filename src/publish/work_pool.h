#pragma once

#include <cstddef>
#include <functional>

// How many threads `threads` asks for: 0 means one per core of the machine.
int pool_size(int threads);

// Runs task(i) for every i from 0 to count - 1 on up to pool_size(threads) threads, the calling
// thread among them; the indices are taken in increasing order. A task that throws stops the
// taking of further indices; the first exception is rethrown once every thread has ended.
void run_in_parallel(std::size_t count, int threads,
                     const std::function<void(std::size_t index)>& task);
