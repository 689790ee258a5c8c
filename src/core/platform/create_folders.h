#pragma once

#include <filesystem>
#include <system_error>

// Folder creation that holds past 248 characters on Windows, where CreateDirectoryW stops
// without the long form of the path and nothing else opts the process in. Plain standard C++
// here, so the Windows side builds and tests on its own.
namespace platform {

// Makes `folder` and the folders missing on its way; a folder already there is no failure, a
// file in the way of one is. On Windows each call takes the long form (long_path).
void create_folders(const std::filesystem::path& folder, std::error_code& error);

}  // namespace platform
