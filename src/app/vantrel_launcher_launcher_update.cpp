// The launcher's self-update of VantrelLauncher: runs it, then shows the local state again.
#include "app/vantrel_launcher.h"
#include "update/launcher_update_run.h"

// On the check worker. A packaged run that replaces the launcher does not return.
void VantrelLauncher::telecharger_et_appliquer_maj_launcher(
    const QString& url, const std::optional<QString>& signature) {
    // Only for a launcher put in place: a development run replaces nothing.
    if (LauncherUpdateRun(env(), *signals).run(url, signature) ==
        LauncherUpdateRun::End::Replaced) {
        Q_EMIT signals->notice_updated(
            t()->get("notify_launcher", "Le launcher a été mis à jour."));
    }
    scan_local_statut();
}
