#include <cerrno>
#include <cstdio>

#include "core/platform/replace_file.h"

namespace platform {

void replace_file(const std::filesystem::path& part, const std::filesystem::path& target,
                  std::error_code& error) {
    // rename(2) replaces the target atomically.
    error = std::rename(part.c_str(), target.c_str()) == 0
                ? std::error_code()
                : std::error_code(errno, std::generic_category());
}

bool crosses_volumes(const std::error_code& error) { return error == std::errc::cross_device_link; }

bool wait_until_replaceable(const std::filesystem::path& /*file*/, int /*patience_ms*/) {
    return true;
}

bool clear_read_only(const std::filesystem::path& /*target*/) { return false; }

}  // namespace platform
