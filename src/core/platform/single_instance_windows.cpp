#include <windows.h>

#include <string>

#include "core/platform/single_instance.h"

namespace platform {

bool take_single_instance(const char* mutex_name) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, mutex_name, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, mutex_name, -1, wide.data(), length);
    // Deliberately never closed: the guard is released when the process ends.
    CreateMutexW(nullptr, FALSE, wide.c_str());
    return GetLastError() != ERROR_ALREADY_EXISTS;  // 183
}

}  // namespace platform
