#pragma once

// Ending the process at once, with no exit handler, static destructor or library detach code:
// workers may still run and hold locks that such code would wait on or break.
// Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

[[noreturn]] void end_process(int code);

}  // namespace platform
