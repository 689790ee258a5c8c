#pragma once

#if defined(_WIN32) && defined(EXIT_PROBE_LIBRARY)
#define EXIT_PROBE_API __declspec(dllexport)
#elif defined(_WIN32)
#define EXIT_PROBE_API __declspec(dllimport)
#else
#define EXIT_PROBE_API __attribute__((visibility("default")))
#endif

// The marker file the library's static destructor writes, if it ever runs.
EXIT_PROBE_API void arm_exit_marker(const char* path);
