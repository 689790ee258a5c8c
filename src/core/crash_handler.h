#pragma once

#include <utility>

// The handler of last resort, `gestion_crash_global`: a failure that nothing else caught
// becomes one CRITICAL record with this message and the failure's description.
inline constexpr const char* kCrashMessage = "CRASH FATAL NON GÉRÉ :";

// Logs the failure being handled (inside a catch block, or from std::terminate).
void log_crash();

// A slot for a connection that records what its body throws as the handler of last resort does
// and lets the event loop go on: a failure never unwinds through Qt's event delivery, which Qt
// does not support. LauncherApplication::notify stays the net under every other handler.
// The slot takes the signal's arguments `Arguments` (none by default).
template <class... Arguments, class Body>
auto at_slot_boundary(Body body) {
    return [body = std::move(body)](Arguments... arguments) {
        try {
            body(arguments...);
        } catch (...) {
            log_crash();
        }
    };
}

// Installs the process-wide handler: a failure escaping everything ends the process after
// its record (non-zero exit code). The event loop's own net is LauncherApplication::notify.
void install_crash_handler();
