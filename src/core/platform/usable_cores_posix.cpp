#include <sched.h>

#include <algorithm>
#include <thread>

#include "core/platform/usable_cores.h"

namespace platform {

std::size_t usable_cores() {
#ifdef CPU_COUNT
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0) {
        return static_cast<std::size_t>(std::max(CPU_COUNT(&cores), 1));
    }
#endif
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

}  // namespace platform
