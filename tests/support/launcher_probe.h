#pragma once

#include <QCoreApplication>
#include <QTest>

#include "app/vantrel_launcher.h"

// What tests see of the controller beyond its operations: its install turns, and the end of
// the workers it started, so that a test asserting that a flow started nothing waits for that
// end instead of a fixed time.
class LauncherProbe {
public:
    static InstallTurns& install_turns(VantrelLauncher& launcher) { return launcher.install_turns; }

    // Runs the event loop until every worker the launcher started has ended, then delivers
    // what they emitted. False when they are still running after `timeout_ms`.
    static bool wait_for_workers(VantrelLauncher& launcher, int timeout_ms = 20000) {
        if (!QTest::qWaitFor([&] { return launcher.workers_.running() == 0; }, timeout_ms)) {
            return false;
        }
        QCoreApplication::sendPostedEvents();
        return true;
    }
};
