#include "update/platform/open_folder.h"

namespace fs = std::filesystem;

namespace platform {

// The path is kept: what stands below it is looked at by path, a reparse point at the end never
// followed (symlink_status, FILE_FLAG_OPEN_REPARSE_POINT).
OpenFolder::OpenFolder(const fs::path& path, std::error_code& error) : path_(path) {
    error.clear();
}

OpenFolder::OpenFolder(const OpenFolder& parent, std::string_view name, fs::file_type& type,
                       std::error_code& error)
    : path_(parent.path_ / utf8_path(name)) {
    type = fs::symlink_status(path_, error).type();
    if (!error && type != fs::file_type::directory) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
}

OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&& other) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept = default;

fs::file_type OpenFolder::status(std::string_view name, std::int64_t& size,
                                 std::error_code& error) const {
    const fs::path path = path_ / utf8_path(name);
    const fs::file_type type = fs::symlink_status(path, error).type();
    if (type == fs::file_type::regular && !error) {
        size = static_cast<std::int64_t>(fs::file_size(path, error));
    }
    return type;
}

}  // namespace platform
