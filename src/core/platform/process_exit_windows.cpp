#include <windows.h>

#include <cstdlib>

#include "core/platform/console_output.h"
#include "core/platform/process_exit.h"

namespace platform {

void end_process(int code) {
    restore_console();  // no exit handler runs after this
    // std::_Exit ends through ExitProcess, which still runs every DLL's detach code (a static
    // destructor of a DLL ran while a worker held a lock); TerminateProcess runs none.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);  // not reached: TerminateProcess ends the calling process before it returns
}

}  // namespace platform
