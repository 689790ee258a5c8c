#include "update/platform/entry_status.h"

namespace fs = std::filesystem;

namespace platform {

fs::file_type entry_status(const fs::path& path, std::int64_t& size, std::error_code& error) {
    const fs::file_type type = fs::symlink_status(path, error).type();
    if (type == fs::file_type::regular && !error) {
        size = static_cast<std::int64_t>(fs::file_size(path, error));
    }
    return type;
}

}  // namespace platform
