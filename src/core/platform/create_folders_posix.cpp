#include "core/platform/create_folders.h"

namespace platform {

void create_folders(const std::filesystem::path& folder, std::error_code& error) {
    std::filesystem::create_directories(folder, error);
}

}  // namespace platform
