#pragma once

#include <optional>
#include <string>
#include <vector>

// The environment the system gives a new process of this user, built apart from this
// process's own variables. Plain standard C++ here, so the Windows side builds and tests on
// its own.
namespace platform {

// "NAME=value" entries in UTF-8. On Windows what CreateEnvironmentBlock builds for the
// process's user (the system's and the user's variables, the profile's folders, the machine's
// name and processors); nothing when it cannot be built. Elsewhere nothing: no such service.
std::optional<std::vector<std::string>> user_environment();

}  // namespace platform
