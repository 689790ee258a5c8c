#pragma once

#include <filesystem>
#include <system_error>

// Copies `source` to the new file `target` (none may stand there) with its contents, its
// modification time to the file system's precision and its permissions or attributes.
// Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

void copy_file(const std::filesystem::path& source, const std::filesystem::path& target,
               std::error_code& error);

}  // namespace platform
