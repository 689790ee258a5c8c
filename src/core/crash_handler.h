#pragma once

// The handler of last resort, `gestion_crash_global`: a failure that nothing else caught
// becomes one CRITICAL record with this message and the failure's description.
inline constexpr const char* kCrashMessage = "CRASH FATAL NON GÉRÉ :";

// Logs the failure being handled (inside a catch block, or from std::terminate).
void log_crash();

// Installs the process-wide handler: a failure escaping everything ends the process after
// its record (non-zero exit code). The event loop's own net is LauncherApplication::notify.
void install_crash_handler();
