#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/environment.h"
#include "state/action_button.h"
#include "state/launcher_state.h"
#include "update/archive_download.h"
#include "update/download_pace.h"
#include "update/extraction_folder.h"

class WorkerSignals;

// One install: downloads the archive of its target (resuming a partial one), checks it
// against the server's digest for it, extracts it beside the game folder (ExtractionFolder),
// moves it into the game folder (save folders left alone), makes the folder whole from the
// manifest when the target is the server's version (HealRun) and records the target version. Runs
// on an install worker and reaches the window only through `signals`; its target is fixed when it
// is booked; it reads the download state and the texts of `state` at the moment it needs them.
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
               InstallTarget target, std::function<void(const QString&)> record_version);

    End run();

private:
    End download_and_install();
    End download_and_copy(const std::function<std::optional<QString>()>& address, bool may_check,
                          std::unordered_set<std::string>& written);
    DownloadResult paced_download(const ArchiveDownload& download);
    End heal(const std::unordered_set<std::string>& written);
    void cancelled();
    void fail(const std::exception& failure);
    void check_integrity(const std::optional<QString>& computed);
    void extract();
    void install(std::unordered_set<std::string>& written);
    void status(const char* key, const char* fallback);
    void show(ActionButton button);

    const LauncherEnvironment& env_;
    LauncherState& state_;
    WorkerSignals& signals_;
    const InstallTarget target_;
    std::function<void(const QString&)> record_version_;
    const QString archive_;
    ExtractionFolder extraction_;
    const QString ca_bundle_;
    DownloadPace pace_;  // the archives' downloads, at the player's limit
};
