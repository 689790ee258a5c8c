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

void move_folder(const std::filesystem::path& source, const std::filesystem::path& target,
                 std::error_code& error) {
    // renameat2's RENAME_NOREPLACE is not on every file system: rename(2) would take the place
    // of an empty folder, so one found there is refused first.
    if (std::filesystem::symlink_status(target, error).type() !=
        std::filesystem::file_type::not_found) {
        error = std::make_error_code(std::errc::file_exists);
        return;
    }
    replace_file(source, target, error);
}

bool wait_until_replaceable(const std::filesystem::path& /*file*/, int /*patience_ms*/) {
    return true;
}

bool clear_read_only(const std::filesystem::path& /*target*/) { return false; }

}  // namespace platform
