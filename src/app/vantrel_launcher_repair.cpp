// The repair of VantrelLauncher: the confirmation on the UI thread, the repair worker.
#include <QPushButton>

#include "app/vantrel_launcher.h"
#include "ui/custom_dialog.h"
#include "update/repair_run.h"

namespace {

// Repair and install share the game folder: a repair examining files that a download or an
// extraction is replacing would judge half-copied files, and its "0.0.0" could land under
// the install's version. So a repair is refused while a download is under way (running,
// paused or extracting), and it takes a turn of the installs (InstallTurns): it waits for an
// install worker just starting or ending, and an install started during the repair (a
// confirmed rollback) waits for it.
bool install_under_way(const VantrelLauncher& launcher) {
    return launcher.etat_telechargement.load() != DownloadState::Idle;
}

void refuse_repair(VantrelLauncher& launcher) {
    launcher.update_status_lbl(
        launcher.t()->get("repair_busy", "Réparation impossible pendant un téléchargement."));
}

}  // namespace

void VantrelLauncher::reparer_jeu_avance() {
    if (install_under_way(*this)) {
        refuse_repair(*this);
        return;
    }
    const std::shared_ptr<const TextDictionary> texts = t();
    const std::optional<QString> choice =
        ask_choice(dlg, new CustomDialog(this, texts->get("repair_title", "Réparation"),
                                         texts->get("repair_desc", "Vérifier les fichiers ?"),
                                         {QStringLiteral("Oui"), QStringLiteral("Non")}));
    if (choice != QStringLiteral("Oui")) {
        return;
    }
    // Judged again: a download may have started while the dialog was open.
    if (install_under_way(*this) || !install_turns.book()) {
        refuse_repair(*this);
        return;
    }
    btn_action->setEnabled(false);
    btn_action->setText(QStringLiteral("ANALYSE..."));
    start_booked([this] { processus_reparation(); });
}

// Runs on a worker whose turn was booked (install_turns.book()).
void VantrelLauncher::processus_reparation() {
    const InstallTurns::Turn turn(install_turns);
    RepairRun repair(env(), *this, *signals,
                     [this](const QString& version) { ecrire_version_locale(version); });
    repair.run();
    // An install waiting for this repair (a confirmed rollback) ends with its own check: a
    // check here would replace the target it was started for.
    if (turn.others_waiting()) {
        return;
    }
    scan_local_statut();
    // The check's "Système à jour" would hide how the repair ended.
    check_for_update(repair.closing_status());
}
