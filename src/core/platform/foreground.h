#pragma once

#include <cstdint>

// Bringing a window to the front from another process. Windows lets a process take the
// foreground only when the one the user is working with allows it: a second start, which the
// user just made, hands that right to the first instance. Elsewhere the window system decides
// alone and both calls do nothing.
namespace platform {

// Lets the process at the other end of `pipe`, a connected local socket's descriptor (the
// client side of a named pipe on Windows), take the foreground.
void allow_foreground_for_pipe_server(std::intptr_t pipe);

// Asks for `window` (a native window handle) to become the foreground window.
void set_foreground_window(std::uintptr_t window);

}  // namespace platform
