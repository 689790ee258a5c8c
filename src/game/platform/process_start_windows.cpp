#include <windows.h>

#include <algorithm>
#include <system_error>

#include "game/platform/process_start.h"

static_assert(platform::kCreateNoWindow == CREATE_NO_WINDOW);
static_assert(platform::kDetachedProcess == DETACHED_PROCESS);

namespace platform {
namespace {

std::wstring to_utf16(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string to_utf8(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return {reinterpret_cast<const char*>(utf8.data()), utf8.size()};
}

std::wstring variable_name(const std::wstring& entry) { return entry.substr(0, entry.find(L'=')); }

// The block CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT: "NAME=value\0" entries sorted
// by name without regard to case, then one more "\0".
std::wstring environment_block(const std::vector<std::string>& entries) {
    std::vector<std::wstring> wide;
    wide.reserve(entries.size());
    for (const std::string& entry : entries) {
        wide.push_back(to_utf16(entry));
    }
    std::stable_sort(wide.begin(), wide.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring name_a = variable_name(a);
        const std::wstring name_b = variable_name(b);
        return CompareStringOrdinal(name_a.c_str(), static_cast<int>(name_a.size()), name_b.c_str(),
                                    static_cast<int>(name_b.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : wide) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';  // with the string's own terminator, an empty block still ends in two
    return block;
}

}  // namespace

void start_detached(const ProcessStart& start) {
    // Backslashes throughout: the program sees its own path as Windows writes it.
    const std::wstring application =
        std::filesystem::path(start.executable).make_preferred().wstring();
    std::wstring command_line = L"\"" + application + L"\"";  // writable, as CreateProcessW wants
    const std::wstring directory =
        std::filesystem::path(start.working_dir).make_preferred().wstring();

    DWORD flags = start.windows_flags;
    std::wstring block;
    void* environment = nullptr;
    if (start.environment_entries) {
        block = environment_block(*start.environment_entries);
        environment = block.data();
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                        /*bInheritHandles=*/FALSE, flags, environment, directory.c_str(), &startup,
                        &process)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateProcessW " + to_utf8(start.executable));
    }
    // The launcher keeps no handle to the program.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace platform
