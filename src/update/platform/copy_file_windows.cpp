#include <windows.h>

#include "core/platform/long_path.h"
#include "update/platform/copy_file.h"

namespace platform {

void copy_file(const std::filesystem::path& source, const std::filesystem::path& target,
               std::error_code& error) {
    // Not std::filesystem with mingw: it reads and sets times in whole seconds, and its copy over
    // an existing file fails (every inode reads 0). CopyFileW keeps the time and attributes.
    if (CopyFileW(platform::long_path(source).c_str(), platform::long_path(target).c_str(),
                  /*bFailIfExists=*/TRUE) != 0) {
        error.clear();
        return;
    }
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace platform
