#pragma once

#include <string>

// Facts about the running process that Qt cannot give before the application object exists.
namespace platform {

// Full path of the running executable, UTF-8.
std::string running_executable_path();

// Whether the process has a standard output to write to (a windowed Windows executable has
// none).
bool has_standard_output();

// Who runs the process, as the system names the user whatever the environment says: on
// Windows the user's SID as text, elsewhere the user's number.
std::string user_identity();

}  // namespace platform
