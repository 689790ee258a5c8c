// The update check of VantrelLauncher: runs the check, then shows what it found.
#include <QPushButton>

#include "app/vantrel_launcher.h"
#include "update/update_check.h"

void VantrelLauncher::verifier_mise_a_jour() { check_for_update(std::nullopt); }

void VantrelLauncher::check_for_update(const std::optional<QString>& status) {
    UpdateCheckOutcome outcome = UpdateCheck(env(), *this).run();
    if (status) outcome.status = status;
    show_check_outcome(outcome);
    if (outcome.launcher_url) {
        // On this worker; in packaged mode a successful one ends the process.
        telecharger_et_appliquer_maj_launcher(outcome);
    }
}

void VantrelLauncher::show_check_outcome(const UpdateCheckOutcome& outcome) {
    if (outcome.rollback) {
        // A widget: set on the UI thread, in turn with the signals that follow.
        QMetaObject::invokeMethod(
            this,
            [this, offer = *outcome.rollback] {
                btn_rollback->setEnabled(offer.available);
                btn_rollback->setToolTip(offer.tooltip);
            },
            Qt::QueuedConnection);
    }
    outcome.apply(*this, *signals, install_turns);
}
