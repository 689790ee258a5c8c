#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "core/environment.h"
#include "state/action_button.h"
#include "state/launcher_state.h"

class WorkerSignals;

// One install: downloads the archive named by the download target (resuming a partial one),
// checks it against the server's digest for it, extracts it, copies it over the game folder
// (save folders left alone) and records the target version. Runs on an install worker and
// reaches the window only through `signals`; reads the download target, the download state
// and the texts of `state` at the moment it needs them.
class InstallRun {
public:
    enum class End {
        Installed,  // the target version is recorded
        Paused,     // the partial archive stays for a resume
        Cancelled,  // the archive is gone, the progress emptied
        Failed,     // logged and shown with the retry button; the archive stays
    };

    // `record_version` records the installed version (in the controller: the preferences).
    InstallRun(const LauncherEnvironment& env, LauncherState& state, WorkerSignals& signals,
               std::function<void(const QString&)> record_version);

    End run();

private:
    End download_and_install();
    void fail(const std::exception& failure);
    struct ExpectedDigest {
        QString digest;
        QString of;  // which archive, for the log ("du patch")
    };
    std::optional<ExpectedDigest> expected_digest() const;
    void check_integrity(const std::optional<QString>& computed);
    void extract();
    void remove_extraction_folder() const;
    void make_extraction_folder() const;
    void install();
    void status(const char* key, const char* fallback);
    void show(ActionButton button);

    LauncherState& state_;
    WorkerSignals& signals_;
    std::function<void(const QString&)> record_version_;
    const QString archive_;
    const QString extraction_;
    const QString ca_bundle_;
};
