// The install worker of VantrelLauncher.
#include "app/vantrel_launcher.h"
#include "update/install_run.h"

// Runs on a worker whose turn was booked (install_turns.book()).
void VantrelLauncher::telecharger_et_installer() {
    const InstallTurns::Turn turn(install_turns);
    InstallRun run(env(), *this, *signals, turn.target().value_or(download_target()),
                   [this](const QString& version) { ecrire_version_locale(version); });
    const InstallRun::End end = run.run();
    if (end != InstallRun::End::Paused) {
        // A bar left full beside the next status would read as done, or as going on.
        Q_EMIT signals->progress_val_updated(0.0);
        Q_EMIT signals->progress_text_updated(QString(), QString());
    }
    if (end == InstallRun::End::Installed) {
        Q_EMIT signals->notice_updated(t()->get("notify_installed", "Installation terminée."));
    } else if (end == InstallRun::End::Failed) {
        Q_EMIT signals->notice_updated(t()->get("notify_failed", "L'installation a échoué."));
    }
    // A paused install shows its resume state; a failed one its retry state. An install
    // already waiting shows its own state and ends with its own check: a check here would only
    // replace the target it was started for (a confirmed rollback, say).
    if (end == InstallRun::End::Paused || end == InstallRun::End::Failed || turn.others_waiting()) {
        return;
    }
    scan_local_statut();
    verifier_mise_a_jour();
}

void VantrelLauncher::start_booked(std::function<void()> body) {
    try {
        start_worker(std::move(body));
    } catch (...) {
        install_turns.cancel_booking();
        throw;
    }
}
