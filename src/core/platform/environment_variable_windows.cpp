#include <windows.h>

#include <cstdlib>

#include "core/platform/environment_variable.h"
#include "core/platform/windows_text.h"

namespace platform {

void set_environment_variable(const std::string& name, const std::string& value) {
    // The C runtime's copy (getenv, _wgetenv) and the process's (GetEnvironmentVariableW,
    // children) both: the C runtime passes the wide value on.
    _wputenv_s(to_utf16(name).c_str(), to_utf16(value).c_str());
}

}  // namespace platform
