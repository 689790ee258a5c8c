#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

// What stands at a path, without following a link, and the size of a regular file, in one look
// of the file system where it allows it. Plain standard C++ here, so the Windows side builds
// and tests on its own.
namespace platform {

// The type as std::filesystem::symlink_status gives it, `error` set as it sets it (also for
// nothing there: not_found). For a regular file, `size` gets its size.
std::filesystem::file_type entry_status(const std::filesystem::path& path, std::int64_t& size,
                                        std::error_code& error);

}  // namespace platform
