#include <windows.h>

#include <algorithm>

#include "game/platform/pipe_wait.h"

namespace platform {

bool wait_for_free_pipe(const std::string& name, int timeout_ms) {
    const std::wstring path = L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end());
    // 0 would mean the pipe server's own default wait, not "do not wait".
    const auto wait = static_cast<DWORD>(std::max(timeout_ms, 1));
    return WaitNamedPipeW(path.c_str(), wait) != FALSE;
}

}  // namespace platform
