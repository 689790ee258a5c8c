#pragma once

#include <system_error>

// Windows error codes with the system's own text (FormatMessageW, in UTF-8): GCC's
// std::system_category has none for many codes (193 and others). Windows only.
namespace platform {

const std::error_category& windows_category();

}  // namespace platform
