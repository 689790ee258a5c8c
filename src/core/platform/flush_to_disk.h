#pragma once

// Forcing a written file onto the disk before it is used. Plain standard C++ here, so the
// Windows side builds and tests on its own.
namespace platform {

// Forces everything written through `fd`, a C runtime file descriptor (QFile::handle()), onto
// the disk. False when that fails.
bool flush_to_disk(int fd);

}  // namespace platform
