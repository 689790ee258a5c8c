#include <windows.h>

#include "core/platform/console_output.h"

namespace platform {

void use_utf8_console() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace platform
