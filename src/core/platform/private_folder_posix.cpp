#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/private_folder.h"

namespace platform {

bool is_private_folder(const std::string& path) {
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid() && (status.st_mode & 07777) == S_IRWXU;
}

}  // namespace platform
