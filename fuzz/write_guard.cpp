#include "write_guard.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> armed{false};
std::string real_root;  // set before arming, read while armed

[[noreturn]] void refuse(const char* call, const std::string& path, const char* why) {
    armed = false;  // the fuzzer writes its finding next
    fprintf(stderr, "write guard: %s(\"%s\") %s\n", call, path.c_str(), why);
    std::abort();
}

std::string folder_of_fd(int dirfd) {
    if (dirfd == AT_FDCWD) {
        char cwd[PATH_MAX];
        return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
}

// Where the last step of `path` lands on the disk: its folder's real path and its name.
// Steps after the nearest existing folder are taken as written; ".." among them counts as
// leaving, as the kernel would resolve it against folders made meanwhile.
// A mkdir may name the folder itself, which exists: `may_be_root`.
void judge(const char* call, int dirfd, const char* raw, bool follows_last,
           bool may_be_root = false) {
    if (!armed.load() || raw == nullptr) {
        return;
    }
    std::string path = raw;
    if (path.empty() || path[0] != '/') {
        path = folder_of_fd(dirfd) + "/" + path;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        refuse(call, raw, "names no entry of a folder");
    }
    std::string existing = slash == 0 ? "/" : path.substr(0, slash);
    std::string rest;
    char real[PATH_MAX];
    while (realpath(existing.c_str(), real) == nullptr) {
        const size_t up = existing.rfind('/');
        const std::string step = existing.substr(up + 1);
        if (step == "..") {
            refuse(call, raw, "climbs through a folder that does not exist");
        }
        rest = "/" + step + rest;
        existing = up == 0 ? "/" : existing.substr(0, up);
    }
    const std::string landing = std::string(real) + rest + "/" + name;
    if (may_be_root && landing == real_root) {
        return;
    }
    if (landing.compare(0, real_root.size() + 1, real_root + "/") != 0) {
        refuse(call, raw, ("lands outside the extraction folder, at " + landing).c_str());
    }
    struct stat status;
    if (follows_last && lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        refuse(call, raw, "writes through a link");
    }
}

bool writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0; }
bool writes(const char* mode) {
    return mode != nullptr && (mode[0] != 'r' || strchr(mode, '+') != nullptr);
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

WriteGuard::WriteGuard(const std::string& folder) {
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) == nullptr) {
        std::abort();
    }
    real_root = real;
    armed = true;
}

WriteGuard::~WriteGuard() { armed = false; }

// The mode argument is there exactly when a file may be created.
#define VANTREL_MODE_ARG(flags)                             \
    mode_t mode = 0;                                        \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                  \
        va_list arguments;                                  \
        va_start(arguments, flags);                         \
        mode = static_cast<mode_t>(va_arg(arguments, int)); \
        va_end(arguments);                                  \
    }

extern "C" {

int open(const char* path, int flags, ...) {
    VANTREL_MODE_ARG(flags)
    if (writes(flags)) judge("open", AT_FDCWD, path, (flags & O_NOFOLLOW) == 0);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    VANTREL_MODE_ARG(flags)
    if (writes(flags)) judge("open64", AT_FDCWD, path, (flags & O_NOFOLLOW) == 0);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    VANTREL_MODE_ARG(flags)
    if (writes(flags)) judge("openat", dirfd, path, (flags & O_NOFOLLOW) == 0);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    VANTREL_MODE_ARG(flags)
    if (writes(flags)) judge("openat64", dirfd, path, (flags & O_NOFOLLOW) == 0);
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    judge("creat", AT_FDCWD, path, true);
    static const auto real = next<int (*)(const char*, mode_t)>("creat");
    return real(path, mode);
}

int creat64(const char* path, mode_t mode) {
    judge("creat64", AT_FDCWD, path, true);
    static const auto real = next<int (*)(const char*, mode_t)>("creat64");
    return real(path, mode);
}

FILE* fopen(const char* path, const char* mode) {
    if (writes(mode)) judge("fopen", AT_FDCWD, path, true);
    static const auto real = next<FILE* (*)(const char*, const char*)>("fopen");
    return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    if (writes(mode)) judge("fopen64", AT_FDCWD, path, true);
    static const auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
    return real(path, mode);
}

int mkdir(const char* path, mode_t mode) noexcept {
    judge("mkdir", AT_FDCWD, path, false, true);
    static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
    return real(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode) noexcept {
    judge("mkdirat", dirfd, path, false, true);
    static const auto real = next<int (*)(int, const char*, mode_t)>("mkdirat");
    return real(dirfd, path, mode);
}

int rename(const char* from, const char* to) noexcept {
    judge("rename", AT_FDCWD, from, false);
    judge("rename", AT_FDCWD, to, false);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
    judge("renameat", from_dir, from, false);
    judge("renameat", to_dir, to, false);
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to,
              unsigned int flags) noexcept {
    judge("renameat2", from_dir, from, false);
    judge("renameat2", to_dir, to, false);
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(from_dir, from, to_dir, to, flags);
}

// Nothing the guard watches makes a link, not even inside its folder.
int link(const char* from, const char* to) noexcept {
    if (armed) refuse("link", to, "makes a link");
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) noexcept {
    if (armed) refuse("linkat", to, "makes a link");
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(from_dir, from, to_dir, to, flags);
}

int symlink(const char* target, const char* path) noexcept {
    if (armed) refuse("symlink", path, "makes a link");
    static const auto real = next<int (*)(const char*, const char*)>("symlink");
    return real(target, path);
}

int symlinkat(const char* target, int dirfd, const char* path) noexcept {
    if (armed) refuse("symlinkat", path, "makes a link");
    static const auto real = next<int (*)(const char*, int, const char*)>("symlinkat");
    return real(target, dirfd, path);
}

int chmod(const char* path, mode_t mode) noexcept {
    judge("chmod", AT_FDCWD, path, true);
    static const auto real = next<int (*)(const char*, mode_t)>("chmod");
    return real(path, mode);
}

int fchmodat(int dirfd, const char* path, mode_t mode, int flags) noexcept {
    judge("fchmodat", dirfd, path, (flags & AT_SYMLINK_NOFOLLOW) == 0);
    static const auto real = next<int (*)(int, const char*, mode_t, int)>("fchmodat");
    return real(dirfd, path, mode, flags);
}

int truncate(const char* path, off_t length) noexcept {
    judge("truncate", AT_FDCWD, path, true);
    static const auto real = next<int (*)(const char*, off_t)>("truncate");
    return real(path, length);
}

int truncate64(const char* path, off64_t length) noexcept {
    judge("truncate64", AT_FDCWD, path, true);
    static const auto real = next<int (*)(const char*, off64_t)>("truncate64");
    return real(path, length);
}

int unlink(const char* path) noexcept {
    judge("unlink", AT_FDCWD, path, false);
    static const auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}

int unlinkat(int dirfd, const char* path, int flags) noexcept {
    judge("unlinkat", dirfd, path, false);
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return real(dirfd, path, flags);
}

int rmdir(const char* path) noexcept {
    judge("rmdir", AT_FDCWD, path, false);
    static const auto real = next<int (*)(const char*)>("rmdir");
    return real(path);
}

}  // extern "C"
