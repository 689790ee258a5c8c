#include <windows.h>

#include "update/platform/replace_file.h"

namespace platform {

void replace_file(const std::filesystem::path& part, const std::filesystem::path& target,
                  std::error_code& error) {
    // MOVEFILE_WRITE_THROUGH: the call returns once the move is on the disk.
    if (MoveFileExW(part.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        error.clear();
        return;
    }
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace platform
