// The rollback of VantrelLauncher: the older release of the version record, installed by the
// install worker.
#include "app/vantrel_launcher.h"
#include "ui/custom_dialog.h"

void VantrelLauncher::declencher_rollback() {
    const QString address = url_rollback.get();
    if (address.isEmpty()) {
        return;
    }
    const QString version = version_rollback.get();
    const std::optional<QString> choice = ask_choice(
        dlg, new CustomDialog(
                 this, QStringLiteral("Restauration"),
                 fill_placeholder(QStringLiteral("Voulez-vous installer l'ancienne version ({}) ?"),
                                  version),
                 {QStringLiteral("Oui"), QStringLiteral("Annuler")}));
    if (choice != QStringLiteral("Oui")) {
        return;
    }
    url_telechargement_actuelle.set(address);
    version_cible.set(version);
    hash_distant.set(std::nullopt);  // no patch digest: the rollback archive has its own, if any
    const InstallTarget target = download_target();
    // A download under way sees this as its cancel before its next chunk; the new install
    // waits for it to end (InstallTurns). One already waiting installs this target instead.
    etat_telechargement = DownloadState::Idle;
    if (install_turns.book(target)) {
        start_booked([this] { telecharger_et_installer(); });
    } else if (!install_turns.retarget(target)) {
        // A repair waits for its turn: the rollback would replace what it is about to judge.
        update_status_lbl(
            t()->get("rollback_busy", "Restauration impossible pendant une réparation."));
    }
}
