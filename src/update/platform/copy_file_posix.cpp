#include "update/platform/copy_file.h"

namespace fs = std::filesystem;

namespace platform {

void copy_file(const fs::path& source, const fs::path& target, std::error_code& error) {
    // copy_file gives the new file the source's permissions; the time is set after it.
    fs::copy_file(source, target, error);
    fs::file_time_type modified;
    if (!error) {
        modified = fs::last_write_time(source, error);
    }
    if (!error) {
        fs::last_write_time(target, modified, error);
    }
}

}  // namespace platform
