#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/platform/process_info.h"

namespace platform {

std::string running_executable_path() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

bool has_standard_output() { return fcntl(STDOUT_FILENO, F_GETFD) != -1; }

std::string user_identity() { return std::to_string(getuid()); }

}  // namespace platform
