#include <windows.h>

#include "core/platform/long_path.h"
#include "core/platform/replace_file.h"

namespace platform {

namespace {

// An open handle on the target (a reader, a scanner, an indexer) refuses the replace, even one
// that shares deletion; such holders let go within moments. A file held for good still fails,
// after two seconds.
constexpr ULONGLONG kPatienceMs = 2000;

// A folder in the target's place refuses the same way, and for good.
bool held_by_another(DWORD code, const std::filesystem::path& target) {
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(long_path(target).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool wait_until_replaceable(const std::filesystem::path& file, int patience_ms) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(patience_ms);
    for (;;) {
        // Deletion is what a replace needs; writing is refused by a running executable's
        // image, which lets itself be opened for deletion. Sharing everything, the open
        // conflicts with nothing but such holders.
        const HANDLE handle = CreateFileW(long_path(file).c_str(), DELETE | FILE_WRITE_DATA,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return true;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION) {
            return true;  // absent, read-only, a folder, or no right to it
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(50);
    }
}

bool clear_read_only(const std::filesystem::path& target) {
    const DWORD attributes = GetFileAttributesW(long_path(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return false;
    }
    return SetFileAttributesW(long_path(target).c_str(),
                              attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) != 0;
}

void replace_file(const std::filesystem::path& part, const std::filesystem::path& target,
                  std::error_code& error) {
    // Windows refuses to replace a read-only file ("Access denied") for good: a game file
    // marked so would fail every update and repair.
    clear_read_only(target);
    const ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    DWORD code = ERROR_SUCCESS;
    for (;;) {
        // MOVEFILE_WRITE_THROUGH: the call returns once the move is on the disk.
        if (MoveFileExW(long_path(part).c_str(), long_path(target).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            error.clear();
            return;
        }
        code = GetLastError();
        if (!held_by_another(code, target) || GetTickCount64() >= deadline) {
            break;
        }
        Sleep(1);
    }
    error = std::error_code(static_cast<int>(code), std::system_category());
}

void move_folder(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::error_code& error) {
    // Without MOVEFILE_REPLACE_EXISTING, which folders do not take: a target there fails.
    if (MoveFileExW(long_path(source).c_str(), long_path(target).c_str(), MOVEFILE_WRITE_THROUGH) !=
        0) {
        error.clear();
        return;
    }
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

bool crosses_volumes(const std::error_code& error) {
    return error.category() == std::system_category() && error.value() == ERROR_NOT_SAME_DEVICE;
}

}  // namespace platform
