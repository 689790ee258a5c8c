#pragma once

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

// One name of a folder's entry, ended by a NUL for the system's calls, on the stack: no
// allocation a file. A name the calls could not take whole (too long, or with a NUL in it) is
// refused.
namespace platform {

class CName {
public:
    CName(std::string_view name, std::error_code& error) {
        if (name.size() >= sizeof(text_) || name.find('\0') != std::string_view::npos) {
            error.assign(name.size() >= sizeof(text_) ? ENAMETOOLONG : EINVAL,
                         std::generic_category());
            return;
        }
        std::memcpy(text_, name.data(), name.size());
        text_[name.size()] = '\0';
        error.clear();
    }
    const char* get() const { return text_; }

private:
    char text_[256];  // NAME_MAX, and the NUL
};

}  // namespace platform
