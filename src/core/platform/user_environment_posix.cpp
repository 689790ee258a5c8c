#include "core/platform/user_environment.h"

namespace platform {

std::optional<std::vector<std::string>> user_environment() { return std::nullopt; }

}  // namespace platform
