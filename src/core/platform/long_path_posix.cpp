#include "core/platform/long_path.h"

namespace platform {

std::filesystem::path long_path(const std::filesystem::path& path) { return path; }

}  // namespace platform
