#include <sys/stat.h>

#include <cerrno>

#include "update/platform/entry_status.h"

namespace fs = std::filesystem;

namespace platform {

fs::file_type entry_status(const fs::path& path, std::int64_t& size, std::error_code& error) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        const int failure = errno;
        error.assign(failure, std::generic_category());
        return failure == ENOENT || failure == ENOTDIR ? fs::file_type::not_found
                                                       : fs::file_type::none;
    }
    error.clear();
    size = status.st_size;
    if (S_ISREG(status.st_mode)) return fs::file_type::regular;
    if (S_ISDIR(status.st_mode)) return fs::file_type::directory;
    if (S_ISLNK(status.st_mode)) return fs::file_type::symlink;
    if (S_ISFIFO(status.st_mode)) return fs::file_type::fifo;
    if (S_ISSOCK(status.st_mode)) return fs::file_type::socket;
    if (S_ISBLK(status.st_mode)) return fs::file_type::block;
    if (S_ISCHR(status.st_mode)) return fs::file_type::character;
    return fs::file_type::unknown;
}

}  // namespace platform
