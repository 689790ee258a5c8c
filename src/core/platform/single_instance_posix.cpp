#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/single_instance.h"

namespace platform {

namespace {

// The descriptors that hold the locks taken.
std::mutex held_mutex;
std::vector<int> held;

// The lock file's name: the guard's name with every character but letters, digits, "." and
// "-" made "_" (the Windows name holds a "\").
std::string lock_name(const char* mutex_name) {
    std::string name(mutex_name);
    for (char& c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-';
        c = kept ? c : '_';
    }
    return name + ".lock";
}

// The user's own runtime folder; without one, the shared temporary folder with the user's
// number in the name.
std::string lock_path(const char* mutex_name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + '/' + lock_name(mutex_name);
    }
    return "/tmp/" + std::to_string(getuid()) + '-' + lock_name(mutex_name);
}

}  // namespace

// A lock on a file, held through a descriptor kept open until the process ends or releases it;
// the system drops it with the process, however that ends.
bool take_single_instance(const char* mutex_name) {
    const std::string path = lock_path(mutex_name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return true;  // no lock can be had here: run unguarded rather than not at all
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const std::lock_guard lock(held_mutex);
        held.push_back(fd);
        return true;
    }
    const int error = errno;
    close(fd);
    return error != EWOULDBLOCK;
}

bool other_instance_elevated() { return false; }

void release_single_instance() {
    const std::lock_guard lock(held_mutex);
    for (const int fd : held) {
        close(fd);  // the lock goes with the descriptor's last copy
    }
    held.clear();
}

bool single_instance_taken(const char* mutex_name) {
    const std::string path = lock_path(mutex_name);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;  // no lock file: nobody ever took it
    }
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int error = errno;
    close(fd);  // lets go of the lock, if this look took it
    return !free && error == EWOULDBLOCK;
}

}  // namespace platform
