#include <cstdlib>

#include "core/platform/process_exit.h"

namespace platform {

void end_process(int code) { std::_Exit(code); }

}  // namespace platform
