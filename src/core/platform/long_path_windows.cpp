#include <windows.h>

#include <string>

#include "core/platform/long_path.h"

namespace platform {

namespace {
bool starts_with(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}
}  // namespace

std::filesystem::path long_path(const std::filesystem::path& path) {
    std::wstring text = path.wstring();
    if (starts_with(text, LR"(\\?\)") || starts_with(text, LR"(\\.\)") || !path.is_absolute()) {
        return path;
    }
    text = path.lexically_normal().make_preferred().wstring();
    if (starts_with(text, LR"(\\)")) {
        return LR"(\\?\UNC\)" + text.substr(2);  // \\server\share\... as \\?\UNC\server\share\...
    }
    return LR"(\\?\)" + text;
}

// 60 characters left below it for the archive's own folders and names.
std::size_t longest_listed_folder() { return MAX_PATH - 60; }

}  // namespace platform
