#pragma once

#include <filesystem>
#include <system_error>

// Puts `part` in the place of `target` in one step, replacing a file already there: a reader
// sees the old file or the new one, never a mix. Both are on the same volume: across volumes
// the call fails with an error that `crosses_volumes` tells. Plain standard C++ here, so the
// Windows side builds and tests on its own.
namespace platform {

void replace_file(const std::filesystem::path& part, const std::filesystem::path& target,
                  std::error_code& error);

bool crosses_volumes(const std::error_code& error);

// Moves the folder `source`, all it holds, to `target`, which must not exist, in one step on
// one volume. Fails when the target exists, across volumes (`crosses_volumes`), or on Windows
// while another program holds a file inside.
void move_folder(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::error_code& error);

// Waits up to `patience_ms` while another program holds `file` so that it can be neither
// replaced nor written (on Windows a handle that does not share deletion, or a running
// executable). True when the file is free, absent, or refused for another reason (its rights:
// the replace itself tells that); false when it is still held. Elsewhere always true: nothing
// holds a file against a rename.
bool wait_until_replaceable(const std::filesystem::path& file, int patience_ms);

// Takes the read-only attribute off the file `target` (Windows only; elsewhere a file's mode
// does not stop its replacement). True when it was set and is now off.
bool clear_read_only(const std::filesystem::path& target);

}  // namespace platform
