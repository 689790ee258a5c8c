#pragma once

#include <cstdint>
#include <string_view>
#include <system_error>

#include "update/platform/open_folder.h"

// A file opened to be read through, judged on the open handle: a link at its end is never
// followed, a FIFO or a device never blocks the opening, and whatever was put at the path since
// it was looked at is refused unless it is a regular file. Plain standard C++ here, so the
// Windows side builds and tests on its own.
namespace platform {

class RegularFile {
public:
    // Opens the file `name` (UTF-8) of `folder` for reading; on failure `error` is set, and
    // not_regular() tells a link or another kind of file from a file that cannot be read.
    RegularFile(const OpenFolder& folder, std::string_view name, std::error_code& error);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool not_regular() const { return not_regular_; }
    std::int64_t size() const { return size_; }

    // Up to `length` bytes into `buffer`; 0 at the end, -1 with `error` set.
    std::int64_t read(char* buffer, std::int64_t length, std::error_code& error);

private:
    std::intptr_t handle_ = -1;
    bool not_regular_ = false;
    std::int64_t size_ = 0;
};

}  // namespace platform
