#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "update/platform/c_name.h"
#include "update/platform/open_folder.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// A descriptor that only walks (no read right asked of the folder), where the system has one.
#ifdef O_PATH
constexpr int kFolderAccess = O_PATH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif

fs::file_type type_of(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISLNK(mode)) return fs::file_type::symlink;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISCHR(mode)) return fs::file_type::character;
    return fs::file_type::unknown;
}

}  // namespace

OpenFolder::OpenFolder(const fs::path& path, std::error_code& error) {
    handle_ = ::open(path.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
    if (handle_ < 0) {
        error.assign(errno, std::generic_category());
    } else {
        error.clear();
    }
}

OpenFolder::OpenFolder(const OpenFolder& parent, std::string_view name, fs::file_type& type,
                       std::error_code& error) {
    const CName c_name(name, error);
    if (error) {
        type = fs::file_type::none;
        return;
    }
    handle_ = ::openat(static_cast<int>(parent.handle_), c_name.get(),
                       kFolderAccess | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle_ >= 0) {
        type = fs::file_type::directory;
        error.clear();
        return;
    }
    const int failure = errno;
    // Told apart only now: a link, a file or nothing in a folder's place is rare.
    std::int64_t size = 0;
    type = parent.status(name, size, error);
    if (!error) {
        if (type == fs::file_type::directory) type = fs::file_type::none;  // not enterable
        error.assign(failure, std::generic_category());
    }
}

OpenFolder::~OpenFolder() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

fs::file_type OpenFolder::status(std::string_view name, std::int64_t& size,
                                 std::error_code& error) const {
    const CName c_name(name, error);
    if (error) return fs::file_type::none;
    struct stat status {};
    if (::fstatat(static_cast<int>(handle_), c_name.get(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        const int failure = errno;
        error.assign(failure, std::generic_category());
        return failure == ENOENT || failure == ENOTDIR ? fs::file_type::not_found
                                                       : fs::file_type::none;
    }
    error.clear();
    size = status.st_size;
    return type_of(status.st_mode);
}

}  // namespace platform
