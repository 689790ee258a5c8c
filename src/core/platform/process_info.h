#pragma once

#include <string>

// Facts about the running process that Qt cannot give before the application object exists.
namespace platform {

// Full path of the running executable, UTF-8.
std::string chemin_executable();

// Whether the process has a standard output to write to (a windowed Windows executable has
// none).
bool a_une_sortie_standard();

}  // namespace platform
