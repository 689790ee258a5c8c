#include <windows.h>

#include <algorithm>
#include <system_error>

#include "core/platform/process_start.h"
#include "core/platform/windows_error.h"
#include "core/platform/windows_text.h"

static_assert(platform::kCreateNoWindow == CREATE_NO_WINDOW);
static_assert(platform::kDetachedProcess == DETACHED_PROCESS);

namespace platform {
namespace {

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

    // The one path no prefix lengthens: CreateProcessW takes a working folder of at most
    // MAX_PATH characters with its closing backslash and terminator, and fails past it with an
    // unrelated error ("Invalid handle").
    const bool closed = !directory.empty() && directory.back() == L'\\';
    if (directory.size() + (closed ? 1 : 2) > MAX_PATH) {
        throw std::system_error(std::make_error_code(std::errc::filename_too_long),
                                "CreateProcessW " + to_utf8(directory));
    }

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
    const auto create = [&](DWORD creation_flags) {
        return CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                              /*bInheritHandles=*/FALSE, creation_flags, environment,
                              directory.c_str(), &startup, &process) != 0;
    };
    // Out of the launcher's job, if it runs in one, so that a job that ends its processes when
    // it closes does not take the game with the launcher; a job that allows no breakaway
    // refuses the flag, and the program then starts inside it.
    bool started = create(flags | CREATE_BREAKAWAY_FROM_JOB);
    DWORD error = started ? ERROR_SUCCESS : GetLastError();
    if (!started && error == ERROR_ACCESS_DENIED) {
        started = create(flags);
        error = started ? ERROR_SUCCESS : GetLastError();
    }
    if (!started) {
        // The code read before anything else runs: building the message resets it.
        throw std::system_error(static_cast<int>(error), windows_category(),
                                "CreateProcessW " + to_utf8(start.executable.wstring()));
    }
    // The launcher keeps no handle to the program.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

bool start_refused_as_held(const std::system_error& refusal) {
    if (refusal.code().category() != windows_category()) {
        return false;
    }
    switch (refusal.code().value()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_ACCESS_DENIED: return true;
        default: return false;
    }
}

}  // namespace platform
