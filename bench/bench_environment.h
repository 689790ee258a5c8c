#pragma once

#include <QString>

#include "core/environment.h"

// A development-mode launcher folder at `root` for a benchmark's child process, whose server is
// `server` with the CA `ca_bundle` (empty: VANTREL_BENCH_SERVER and VANTREL_BENCH_CA); its log
// is opened. `fresh`: emptied first; else what an earlier run left in it (its data) is kept.
LauncherEnvironment bench_environment(const QString& root, bool fresh = true,
                                      const QString& server = {}, const QString& ca_bundle = {});
