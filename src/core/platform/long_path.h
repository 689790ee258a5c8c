#pragma once

#include <cstddef>
#include <filesystem>

// A path that Windows' wide file calls take past 260 characters (MAX_PATH), where nothing else
// opts the process in. Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

// On Windows an absolute path gets the "\\?\" prefix ("\\?\UNC\" for a share), made normal
// first since the prefix turns off the system's own clean-up ("..", "/"); a relative path, or
// one prefixed already, is returned as it is. Elsewhere the path is returned unchanged.
std::filesystem::path long_path(const std::filesystem::path& path);

// The longest folder path whose tree std::filesystem may be given to list, room left for the
// names below it: on Windows its listing goes through the C runtime, which reads no folder past
// MAX_PATH. Elsewhere no limit.
std::size_t longest_listed_folder();

}  // namespace platform
