#pragma once

#include <string>

// Setting a variable of the process's environment, seen by the libraries it loads and the
// programs it starts. Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

// `name` and `value` in UTF-8. Windows keeps the value in UTF-16, whatever the ANSI code page
// can spell (a folder named in Cyrillic under a Western code page stays whole).
void set_environment_variable(const std::string& name, const std::string& value);

}  // namespace platform
