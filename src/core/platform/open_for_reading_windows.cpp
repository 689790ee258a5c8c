#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "core/platform/long_path.h"
#include "core/platform/open_for_reading.h"
#include "core/platform/windows_error.h"

namespace platform {

std::FILE* open_for_reading(const std::filesystem::path& path, std::error_code& error) {
    const HANDLE handle = CreateFileW(long_path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = std::error_code(static_cast<int>(GetLastError()), windows_category());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        error = std::error_code(ERROR_TOO_MANY_OPEN_FILES, windows_category());
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr) {
        _close(fd);
        error = std::error_code(ERROR_TOO_MANY_OPEN_FILES, windows_category());
        return nullptr;
    }
    error.clear();
    return stream;
}

}  // namespace platform
