#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// Starting a program that lives on without the launcher: the game, and later a replacement
// launcher. Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

// Windows creation flags (the values of CREATE_NO_WINDOW and DETACHED_PROCESS); other systems
// ignore them.
inline constexpr std::uint32_t kCreateNoWindow = 0x08000000;
inline constexpr std::uint32_t kDetachedProcess = 0x00000008;

struct ProcessStart {
    std::filesystem::path executable;   // started with no arguments
    std::filesystem::path working_dir;  // its working directory
    // "NAME=value" entries (UTF-8) replacing the whole environment; absent: the launcher's own.
    std::optional<std::vector<std::string>> environment_entries;
    std::uint32_t windows_flags = 0;
};

// Starts the process detached: the launcher neither waits for it nor keeps a handle to it, and
// it inherits no handle or descriptor beyond the standard ones. Throws std::system_error when
// the process cannot be started (missing or non-executable file, missing working directory);
// its code equals std::errc::filename_too_long when the working directory is longer than the
// system takes (on Windows, past MAX_PATH).
void start_detached(const ProcessStart& start);

// True when `refusal`, thrown by start_detached, says that another program holds the file for
// now (a virus scan of a file just written, a writer that has not closed it): on Windows a
// sharing or lock violation or a denied access, elsewhere "text file busy". A later start may
// succeed where any other refusal would fail again.
bool start_refused_as_held(const std::system_error& refusal);

}  // namespace platform
