#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/environment.h"
#include "state/launcher_state.h"
#include "update/game_files_check.h"

class WorkerSignals;

// One repair (the worker's side): fetches the digest manifest, examines the listed files
// of the game folder against it, and when one is missing, differs or is no regular file (a
// folder, a link, a FIFO: the heal after the update replaces it) records the local version
// "0.0.0", so that the update check that follows offers the patch. Runs on the repair worker
// and reaches the window only through `signals`: the status, and the share of bytes checked on
// the progress bar and its percentage (emptied when the repair ends). The local status scan
// and the update check that follow are the caller's, and so is showing closing_status() after
// them.
class RepairRun {
public:
    enum class End {
        Intact,   // nothing recorded
        Damaged,  // "0.0.0" recorded
        Failed,   // logged as "Erreur pendant réparation: ..."; nothing recorded
    };

    // `record_version` records the local version (in the controller: the preferences).
    RepairRun(const LauncherEnvironment& env, LauncherState& state, WorkerSignals& signals,
              std::function<void(const QString&)> record_version);

    End run();

    // What the examination found, once it has run (not on a failure).
    const std::optional<GameFilesVerdict>& verdict() const { return verdict_; }

    // The status that tells how the run ended, in the window's language, for the caller to
    // show once the check after it has shown its own: "Aucun fichier endommagé." when intact,
    // "Échec de la réparation : {reason}" when failed; none when damaged (the check's update
    // state says it).
    const std::optional<QString>& closing_status() const { return closing_status_; }

private:
    End examine();
    void report_progress(qint64 done, qint64 total);
    void empty_progress();

    const LauncherEnvironment& env_;
    LauncherState& state_;
    WorkerSignals& signals_;
    std::function<void(const QString&)> record_version_;
    std::optional<GameFilesVerdict> verdict_;
    std::optional<QString> closing_status_;
    int shown_percent_ = -1;
};
