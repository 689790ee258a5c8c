#include "core/platform/private_folder.h"

namespace platform {

bool is_private_folder(const std::string&) { return false; }

}  // namespace platform
