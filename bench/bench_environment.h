#pragma once

#include <QString>

#include "core/environment.h"

// A fresh development-mode launcher folder at `root` (emptied first) for a benchmark's child
// process, whose server is VANTREL_BENCH_SERVER with the CA VANTREL_BENCH_CA; its log is opened.
LauncherEnvironment bench_environment(const QString& root);
