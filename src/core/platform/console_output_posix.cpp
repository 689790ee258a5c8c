#include "core/platform/console_output.h"

namespace platform {

void use_utf8_console() {}

void restore_console() {}

}  // namespace platform
