#include "core/platform/foreground.h"

namespace platform {

void allow_foreground_for_pipe_server(std::intptr_t) {}

void set_foreground_window(std::uintptr_t) {}

}  // namespace platform
