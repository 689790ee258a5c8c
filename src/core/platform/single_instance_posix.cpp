#include "core/platform/single_instance.h"

namespace platform {

// Only Windows has the guard.
bool take_single_instance(const char*) { return true; }

}  // namespace platform
