#pragma once

#include <cstddef>

// How many cores this process may run on. Plain standard C++ here, so the Windows side builds
// and tests on its own.
namespace platform {

// The cores of the process's affinity where the system tells it (a process bound to two cores
// by taskset or a container's limit gets 2), else the machine's; at least 1.
std::size_t usable_cores();

}  // namespace platform
