#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/single_instance.h"

namespace platform {

namespace {
// The handles that hold the mutexes taken.
std::mutex held_mutex;
std::vector<HANDLE> held;
std::atomic<bool> elevated_other{false};

std::wstring wide_name(const char* mutex_name) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, mutex_name, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, mutex_name, -1, wide.data(), length);
    return wide;
}

}  // namespace

bool take_single_instance(const char* mutex_name) {
    const std::wstring wide = wide_name(mutex_name);
    // Kept open: the guard is released when the process ends, or by release_single_instance.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    const DWORD error = GetLastError();  // read first: any later call may reset it
    if (mutex == nullptr) {
        // An elevated instance holds it, and this one may not open it: not alone either.
        elevated_other = error == ERROR_ACCESS_DENIED;
        return error != ERROR_ACCESS_DENIED;
    }
    if (error == ERROR_ALREADY_EXISTS) {  // 183
        // Another instance holds it: this handle would keep the guard alive past its release.
        CloseHandle(mutex);
        elevated_other = false;
        return false;
    }
    const std::lock_guard lock(held_mutex);
    held.push_back(mutex);
    return true;
}

bool other_instance_elevated() { return elevated_other; }

void release_single_instance() {
    const std::lock_guard lock(held_mutex);
    for (const HANDLE mutex : held) {
        CloseHandle(mutex);  // the named mutex goes with its last handle
    }
    held.clear();
}

bool single_instance_taken(const char* mutex_name) {
    // Opens the mutex only when it exists, that is while some process holds a handle to it:
    // this look never creates the guard, so it cannot stand in the way of its taking.
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, wide_name(mutex_name).c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        return error == ERROR_ACCESS_DENIED;  // held by an elevated process
    }
    CloseHandle(mutex);
    return true;
}

}  // namespace platform
