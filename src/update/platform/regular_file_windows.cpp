#include <windows.h>

#include <algorithm>

#include "core/platform/long_path.h"
#include "core/platform/windows_error.h"
#include "update/platform/regular_file.h"

namespace platform {

namespace {

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

RegularFile::RegularFile(const OpenFolder& folder, std::string_view name, std::error_code& error) {
    const std::filesystem::path path = folder.path() / utf8_path(name);
    // The reparse point itself (a link, a junction) is opened, never what it leads to.
    const HANDLE handle =
        CreateFileW(long_path(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = std::error_code(static_cast<int>(GetLastError()), windows_category());
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        not_regular_ = true;
        error = std::error_code(ERROR_INVALID_FUNCTION, windows_category());
        return;
    }
    size_ = (static_cast<std::int64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    error.clear();
}

RegularFile::~RegularFile() {
    if (handle_ != -1) CloseHandle(native(handle_));
}

std::int64_t RegularFile::read(char* buffer, std::int64_t length, std::error_code& error) {
    DWORD count = 0;
    const auto asked = static_cast<DWORD>(std::min<std::int64_t>(length, 1 << 30));
    if (!ReadFile(native(handle_), buffer, asked, &count, nullptr)) {
        error = std::error_code(static_cast<int>(GetLastError()), windows_category());
        return -1;
    }
    return count;
}

}  // namespace platform
