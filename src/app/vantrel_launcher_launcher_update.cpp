// The launcher's self-update of VantrelLauncher: runs it, then shows the local state again,
// and the game's state unless the update ended in development mode.
#include "app/vantrel_launcher.h"
#include "update/launcher_update_run.h"
#include "update/update_check.h"

// On the check worker. A packaged run that replaces the launcher does not return.
void VantrelLauncher::telecharger_et_appliquer_maj_launcher(const UpdateCheckOutcome& announcing) {
    LauncherUpdateRun update(env(), *signals);
    const LauncherUpdateRun::End end =
        update.run(*announcing.launcher_url, announcing.launcher_signature,
                   json_text(announcing.launcher_record->launcher_version));
    // Only for a launcher put in place: a development run replaces nothing.
    if (end == LauncherUpdateRun::End::Replaced) {
        Q_EMIT signals->notice_updated(
            t()->get("notify_launcher", "Le launcher a été mis à jour."));
    }
    scan_local_statut();
    if (end == LauncherUpdateRun::End::DevelopmentReady ||
        end == LauncherUpdateRun::End::Replaced) {
        return;
    }
    // No new launcher: play, install and update stay possible with this one.
    UpdateCheckOutcome game = UpdateCheck(env(), *this).without_launcher(announcing);
    if (end == LauncherUpdateRun::End::Failed) {
        launcher_update_failed.store(true);  // until the next start
        // The whole text is the label's tooltip too, where the line is too short for it.
        game.status = t()->format("status_launcher_failed", "Échec de la MAJ du launcher : {}",
                                  update.failure_text(*t()));
    }
    show_check_outcome(game);
}
