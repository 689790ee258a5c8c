#pragma once

#include <string>

// Whether a folder is this user's alone. Plain standard C++ here, so the Windows side builds and
// tests on its own.
namespace platform {

// On Linux and other Unix systems: `path` (UTF-8) is a folder, owned by the process's effective
// user, that no one else may enter or list (mode 0700), as XDG_RUNTIME_DIR must be. On Windows
// always false: nothing asks it there.
bool is_private_folder(const std::string& path);

}  // namespace platform
