#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

// A folder of the game's tree held open, so that what stands in it is looked at and opened by
// its name alone, a link at that name never followed: on POSIX a descriptor (one step of the
// path walk a file, and each folder on the way entered without following a link), on Windows
// its path. Names are UTF-8. Plain standard C++ here, so the Windows side builds and tests on
// its own.
namespace platform {

// `name`, UTF-8, as a path.
inline std::filesystem::path utf8_path(std::string_view name) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

class OpenFolder {
public:
    // The folder at `path`, links on the way followed (the game folder's place is the user's).
    // On failure `error` is set.
    OpenFolder(const std::filesystem::path& path, std::error_code& error);
    // The folder `name` in `parent`, entered only when it is one (a link there is refused).
    // On failure `error` is set and `type` tells what stands there, as status() does (none
    // for a folder that could not be entered).
    OpenFolder(const OpenFolder& parent, std::string_view name, std::filesystem::file_type& type,
               std::error_code& error);
    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // What stands at `name` in the folder, a link not followed: the type as
    // std::filesystem::symlink_status gives it, `error` set as it sets it (also for nothing
    // there, or a file on the way: not_found). For a regular file, `size` gets its size.
    std::filesystem::file_type status(std::string_view name, std::int64_t& size,
                                      std::error_code& error) const;

    // POSIX: the descriptor. Windows: the folder's path, and `handle` unused (-1).
    std::intptr_t handle() const { return handle_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::intptr_t handle_ = -1;
    std::filesystem::path path_;
};

}  // namespace platform
