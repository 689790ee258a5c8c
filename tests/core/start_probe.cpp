// A stand-in game for the Windows process start: writes to the file named by VANTREL_PROBE_OUT
// (UTF-8 lines) its working directory, the variable VANTREL_PROBE and whether it runs in a job.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& wide) {
    const int size = static_cast<int>(wide.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring variable(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    return length == 0 ? L"unset" : std::wstring(buffer, length);
}

}  // namespace

int main() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    BOOL in_job = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &in_job);
    const std::string report = utf8(std::wstring(folder, length)) + "\n" +
                               utf8(variable(L"VANTREL_PROBE")) + "\n" +
                               (in_job ? "in job" : "no job") + "\n";
    const std::wstring out = variable(L"VANTREL_PROBE_OUT");
    const std::wstring part = out + L".part";
    if (FILE* file = _wfopen(part.c_str(), L"wb")) {
        std::fwrite(report.data(), 1, report.size(), file);
        std::fclose(file);
        MoveFileExW(part.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    return 0;
}
