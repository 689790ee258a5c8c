#include <limits>

#include "core/platform/long_path.h"

namespace platform {

std::filesystem::path long_path(const std::filesystem::path& path) { return path; }

std::size_t longest_listed_folder() { return std::numeric_limits<std::size_t>::max(); }

}  // namespace platform
