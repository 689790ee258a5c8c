#include <windows.h>

#include "core/platform/foreground.h"

namespace platform {

void allow_foreground_for_pipe_server(std::intptr_t pipe) {
    ULONG server = 0;
    if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(pipe), &server)) {
        AllowSetForegroundWindow(server);  // refused when this process has no such right itself
    }
}

void set_foreground_window(std::uintptr_t window) {
    SetForegroundWindow(reinterpret_cast<HWND>(window));
}

}  // namespace platform
