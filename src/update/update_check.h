#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/environment.h"
#include "state/action_button.h"
#include "state/launcher_state.h"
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
    std::optional<ActionButton> button;
    std::optional<QString> launcher_url;        // a newer launcher to fetch from there
    std::optional<QString> launcher_signature;  // its signature_launcher, with launcher_url

    // Stores the record and the target in `state`, then emits the patch notes, the status and
    // the button, in that order. The rollback button is the caller's: it is a widget.
    void apply(LauncherState& state, WorkerSignals& signals) const;
};

// Asks the update server for the version record and decides what it means for this
// installation. Blocks for the request (at most a few seconds); run it on a worker. Logs as it
// goes; a failure gives the offline or network-error state.
class UpdateCheck {
public:
    UpdateCheck(const LauncherEnvironment& env, const LauncherState& state);
    UpdateCheckOutcome run() const;

private:
    UpdateCheckOutcome decide(const VersionRecord& record, bool installed) const;
    UpdateCheckOutcome failed(bool installed, const UntrustedRecord* untrusted) const;

    const LauncherEnvironment& env_;
    const LauncherState& state_;
    std::shared_ptr<const TextDictionary> texts_;
};
