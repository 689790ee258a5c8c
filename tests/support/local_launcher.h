#pragma once

#include <QString>

#include "core/worker_signals.h"
#include "state/launcher_state.h"
#include "support/https_test_server.h"
#include "support/test_environment.h"

// The shared state of a launcher in a temporary folder whose update server is a local HTTPS
// server (its CA trusted), with the French texts and the game folder "game" in that folder;
// what a pipeline run without a window needs.
class LocalLauncher {
public:
    LocalLauncher();

    HttpsTestServer server;
    TestEnvironment test_env{server.url(QString())};
    LauncherState state;
    WorkerSignals signals;

    // The game folder, or `rel` in it.
    QString game(const QString& rel = {}) const;
};
