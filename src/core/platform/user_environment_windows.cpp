#include <windows.h>
// After windows.h, which it needs.
#include <userenv.h>

#include "core/platform/user_environment.h"
#include "core/platform/windows_text.h"

namespace platform {

std::optional<std::vector<std::string>> user_environment() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE,
                          &token)) {
        return std::nullopt;
    }
    void* block = nullptr;
    // FALSE: nothing of this process's own environment goes in.
    const BOOL built = CreateEnvironmentBlock(&block, token, FALSE);
    CloseHandle(token);
    if (!built || block == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> entries;
    // "NAME=value\0" entries, then one more "\0".
    for (const wchar_t* entry = static_cast<const wchar_t*>(block); *entry != L'\0';) {
        const std::wstring_view text(entry);
        // "=C:=C:\..." entries name no variable: the per-drive folders are not the user's.
        if (text.front() != L'=') {
            entries.push_back(to_utf8(text));
        }
        entry += text.size() + 1;
    }
    DestroyEnvironmentBlock(block);
    return entries;
}

}  // namespace platform
