#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/environment.h"
#include "state/action_button.h"
#include "state/launcher_state.h"
#include "update/install_turns.h"
#include "update/version_record.h"

class UntrustedRecord;
class WorkerSignals;

// The rollback button as the check leaves it.
struct RollbackOffer {
    bool available = false;
    QString tooltip;
};

// What the check makes the download target: `version_cible` always, and
// `url_telechargement_actuelle` unless the game is current (the address then stays).
struct TargetChange {
    QString version;
    bool keeps_address = false;
    std::optional<QString> address;
};

// What one check found and what the window shows for it. Empty members change nothing.
struct UpdateCheckOutcome {
    explicit UpdateCheckOutcome(std::shared_ptr<const TextDictionary> from)
        : texts(std::move(from)) {}

    std::shared_ptr<const TextDictionary> texts;  // the dictionary the texts were taken from
    std::optional<VersionRecord> record;          // stored as the server's data
    std::optional<RollbackOffer> rollback;
    std::optional<QString> patchnote;
    std::optional<TargetChange> target;
    std::optional<QString> status;
    std::optional<QString> status_detail;  // behind the status, for its tooltip
    std::optional<ActionButton> button;
    std::optional<QString> launcher_url;        // a newer launcher to fetch from there
    std::optional<QString> launcher_signature;  // its signature_launcher, with launcher_url
    // With launcher_url: the record that announced it, for the game's decision when the new
    // launcher cannot be had, and whether the game was installed when the check began.
    std::optional<VersionRecord> launcher_record;
    bool installed = false;

    // Stores the record and the target in `state`, then emits the patch notes, the status and
    // the button, in that order. The rollback button is the caller's: it is a widget. While an
    // install is booked or under way (`turns`, the download state) the target, the status and
    // the button stay as that install shows them: a check started before it would show "JOUER"
    // during its download.
    void apply(LauncherState& state, WorkerSignals& signals, const InstallTurns& turns) const;
};

// Asks the update server for the version record and decides what it means for this
// installation. Blocks for the request (at most a few seconds); run it on a worker. Logs as it
// goes; a failure gives the offline or network-error state.
class UpdateCheck {
public:
    UpdateCheck(const LauncherEnvironment& env, const LauncherState& state);
    UpdateCheckOutcome run() const;
    // The game's decision for an outcome that announced a newer launcher, as if it had not:
    // what a self-update that did not replace the launcher goes on with.
    UpdateCheckOutcome without_launcher(const UpdateCheckOutcome& announcing) const;

private:
    // Why a newer launcher is not fetched now, when it is not.
    std::optional<QString> launcher_held_back(const VersionRecord& record) const;
    UpdateCheckOutcome decide(const VersionRecord& record, bool installed) const;
    UpdateCheckOutcome failed(bool installed, const std::exception& failure) const;

    const LauncherEnvironment& env_;
    const LauncherState& state_;
    std::shared_ptr<const TextDictionary> texts_;
};
