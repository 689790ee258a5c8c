#include <cerrno>

#include "core/platform/open_for_reading.h"

namespace platform {

std::FILE* open_for_reading(const std::filesystem::path& path, std::error_code& error) {
    std::FILE* stream = std::fopen(path.c_str(), "rbe");  // e: close on exec
    error = stream ? std::error_code() : std::error_code(errno, std::generic_category());
    return stream;
}

}  // namespace platform
