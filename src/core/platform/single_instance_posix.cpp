#include "core/platform/single_instance.h"

namespace platform {

// Only Windows has the guard.
bool prendre_instance_unique(const char*) { return true; }

}  // namespace platform
