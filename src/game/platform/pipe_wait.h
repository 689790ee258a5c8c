#pragma once

#include <string>

// Waiting for a Windows named pipe to take a client. QLocalSocket waits up to 5 s by itself when
// every instance of a pipe is busy; the presence waits within its own patience instead.
// Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

// True when an instance of the pipe `name` (ASCII, without the "\\.\pipe\" prefix) is free to
// connect to within `timeout_ms`; false when none is in time, and at once when no such pipe
// exists. Other systems have no named pipes and their local sockets never keep a client
// waiting: always true.
bool wait_for_free_pipe(const std::string& name, int timeout_ms);

}  // namespace platform
