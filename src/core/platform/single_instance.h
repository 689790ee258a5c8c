#pragma once

// The Windows single-instance guard: a named mutex held for the life of the process.
// Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

// True when this process is the only instance (it then holds the guard until it ends);
// false when another instance already holds it. Other systems have no guard: always true.
bool take_single_instance(const char* mutex_name);

}  // namespace platform
