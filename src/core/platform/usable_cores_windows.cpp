#include <algorithm>
#include <thread>

#include "core/platform/usable_cores.h"

namespace platform {

// The machine's: a process bound to fewer cores is rare there.
std::size_t usable_cores() { return std::max<std::size_t>(1, std::thread::hardware_concurrency()); }

}  // namespace platform
