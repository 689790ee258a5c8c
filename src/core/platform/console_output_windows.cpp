#include <windows.h>

#include <atomic>

#include "core/platform/console_output.h"

namespace platform {

namespace {
std::atomic<UINT> g_previous_page{0};  // 0: never changed
}  // namespace

void use_utf8_console() {
    const UINT previous = GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0) {
        g_previous_page = previous;
    }
}

void restore_console() {
    const UINT previous = g_previous_page.exchange(0);
    if (previous != 0) {
        SetConsoleOutputCP(previous);
    }
}

}  // namespace platform
