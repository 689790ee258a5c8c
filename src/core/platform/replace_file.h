#pragma once

#include <filesystem>
#include <system_error>

// Puts `part` in the place of `target` in one step, replacing a file already there: a reader
// sees the old file or the new one, never a mix. Both are in the same folder. Plain standard
// C++ here, so the Windows side builds and tests on its own.
namespace platform {

void replace_file(const std::filesystem::path& part, const std::filesystem::path& target,
                  std::error_code& error);

}  // namespace platform
