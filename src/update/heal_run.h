#pragma once

#include <QString>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/environment.h"
#include "state/action_button.h"
#include "state/launcher_state.h"
#include "update/heal_check.h"

class WorkerSignals;

// After an install of the server's version: makes the game folder whole against the digest
// manifest. The folder is examined (heal_check), and every member missing or different is
// fetched alone from the base archive by range requests (RemoteZip), checked against its
// manifest digest, written beside its place and renamed into it: never into a save folder,
// never through a link, the executables at the top last. A last examination must then find the
// folder whole; the index of the folder (game_index) is written only then.
// The fetch shows the "DOWNLOADING" state, and a pause or a cancel in the download state stops
// it between two chunks. A transient failure of a range read (is_transient) is tried again
// after a wait (DownloadRetry, the status telling the seconds left): the entries fetched stay
// in place, the one under way starts again. Runs on the install worker; reports through
// `signals`.
class HealRun {
public:
    enum class End {
        Whole,              // every member is there with its digest
        Paused,             // stopped by a pause: what was fetched is in place, nothing recorded
        Cancelled,          // stopped by a cancel
        NeedsWholeArchive,  // the server ignores ranges, or its base archive lacks a member
    };

    HealRun(const LauncherEnvironment& env, LauncherState& state, WorkerSignals& signals);

    // `written`: the files the install just wrote (files_below), read whatever the index says.
    // A server without a manifest (404) has nothing to heal by: Whole, as before any heal.
    // With `by_ranges` false (the whole base archive was just installed), damage found is the
    // server's own. Throws std::runtime_error, ReasonedFailure: "err_manifest_version" for a
    // manifest of another release, "err_server_files" when an entry of the server differs from
    // the manifest.
    End run(const std::unordered_set<std::string>& written, bool by_ranges);

private:
    End fetch(const std::vector<ManifestMember>& members, HealCheck& check);
    void report_check(qint64 done, qint64 total);
    void show(ActionButton button);

    const LauncherEnvironment& env_;
    LauncherState& state_;
    WorkerSignals& signals_;
    int shown_percent_ = -1;
};
