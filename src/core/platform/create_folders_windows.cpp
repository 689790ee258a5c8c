#include <windows.h>

#include "core/platform/create_folders.h"
#include "core/platform/long_path.h"

namespace platform {

namespace {

bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(long_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// ERROR_SUCCESS when `folder` is a folder now.
DWORD make_one(const std::filesystem::path& folder) {
    if (CreateDirectoryW(long_path(folder).c_str(), nullptr) != 0) {
        return ERROR_SUCCESS;
    }
    const DWORD code = GetLastError();
    return code == ERROR_ALREADY_EXISTS && is_folder(folder) ? ERROR_SUCCESS : code;
}

// The parents first, once the folder itself is found to lack one.
DWORD make_with_parents(const std::filesystem::path& folder) {
    const DWORD code = make_one(folder);
    if (code != ERROR_PATH_NOT_FOUND) {
        return code;
    }
    const std::filesystem::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) {
        return code;
    }
    const DWORD parent_code = make_with_parents(parent);
    return parent_code != ERROR_SUCCESS ? parent_code : make_one(folder);
}

}  // namespace

void create_folders(const std::filesystem::path& folder, std::error_code& error) {
    std::filesystem::path path = folder.lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();  // "a\b\" is "a\b"
    }
    const DWORD code = make_with_parents(path);
    error = code == ERROR_SUCCESS ? std::error_code()
                                  : std::error_code(static_cast<int>(code), std::system_category());
}

}  // namespace platform
