#pragma once

#include <QString>

#include "core/environment.h"

// The set-up made before the application object exists: the CA bundle, the removal of a
// previous executable, the path table, the data folder and the logger, and the handler of
// last resort. Throws when the data folder or the log file cannot be made; nothing is logged
// then.
LauncherEnvironment prepare_startup(const LauncherEnvironment& built);

// Body of the removal thread: up to 10 attempts, 1 s apart, to delete `old_exe`.
void clean_old_exe(const QString& old_exe);
