#pragma once

#include <string>
#include <string_view>

// UTF-8 and the UTF-16 of Windows' wide calls, both ways. Windows only.
namespace platform {

std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

}  // namespace platform
