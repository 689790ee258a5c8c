#pragma once

#include <QString>

#include "core/environment.h"

class WindowRaiseChannel;

// The set-up made before the application object exists: the CA bundle, whether a previous
// executable stands beside this one (started_from_update), the path table, the data folder and the
// logger, and the handler of last resort. Throws when the data folder or the log file cannot be
// made; nothing is logged then.
LauncherEnvironment prepare_startup(const LauncherEnvironment& built);

// Takes the single-instance guard; false when another instance holds it. Started from an
// update, it tries again for up to 5 s before it gives up.
bool take_guard_at_start(const LauncherEnvironment& env);

// A start that found the guard held: asks the instance that holds it to bring its window
// forward and logs why this start ends (the window brought forward, or no answer: an elevated
// instance, or one that does not listen).
void leave_to_first_instance(const WindowRaiseChannel& channel);

// After the window is shown, a launcher started from an update removes the previous executable
// on a thread of its own: until then, the old launcher may still need to come back.
void start_old_exe_removal(const LauncherEnvironment& env);

// Body of the removal thread: up to 10 attempts, 1 s apart, to delete `old_exe`.
void clean_old_exe(const QString& old_exe);
