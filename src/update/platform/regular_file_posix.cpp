#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "update/platform/c_name.h"
#include "update/platform/regular_file.h"

namespace platform {

namespace {

// Below this the kernel's own read-ahead is already enough, and the advice costs a call a file.
constexpr std::int64_t kAdviseFrom = std::int64_t{1} << 20;

}  // namespace

RegularFile::RegularFile(const OpenFolder& folder, std::string_view name, std::error_code& error) {
    const CName c_name(name, error);
    if (error) return;
    const int fd = ::openat(static_cast<int>(folder.handle()), c_name.get(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        not_regular_ = errno == ELOOP;
        error.assign(errno, std::generic_category());
        return;
    }
    handle_ = fd;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error.assign(errno, std::generic_category());
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        not_regular_ = true;
        error = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    size_ = status.st_size;
    if (size_ >= kAdviseFrom) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    error.clear();
}

RegularFile::~RegularFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::int64_t RegularFile::read(char* buffer, std::int64_t length, std::error_code& error) {
    for (;;) {
        const ssize_t count =
            ::read(static_cast<int>(handle_), buffer, static_cast<size_t>(length));
        if (count >= 0) return count;
        if (errno != EINTR) {
            error.assign(errno, std::generic_category());
            return -1;
        }
    }
}

}  // namespace platform
