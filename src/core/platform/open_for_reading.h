#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

// Opens `path` read-only as a binary C stream, or returns null with `error` set. On Windows the
// handle shares deletion too, unlike QFile's own: a reader is then not refused while a replace
// of the file is in progress. Plain standard C++ here, so the Windows side builds and tests on
// its own.
namespace platform {

std::FILE* open_for_reading(const std::filesystem::path& path, std::error_code& error);

}  // namespace platform
