// The action button's dispatch, the pause dialog and the quit flow.
#include <QApplication>
#include <QPushButton>

#include "app/vantrel_launcher.h"
#include "core/logging.h"
#include "state/action_button.h"
#include "ui/custom_dialog.h"

namespace {

// While the dialog is open the download goes on; the choice takes effect in front of the
// worker's next chunk.
void ask_pause_choice(VantrelLauncher& launcher) {
    const std::optional<QString> choice = ask_choice(
        launcher.dlg, new CustomDialog(&launcher, QStringLiteral("Pause"),
                                       QStringLiteral("Voulez-vous mettre en pause ou annuler ?"),
                                       {QStringLiteral("Pause"), QStringLiteral("Annuler"),
                                        QStringLiteral("Retour")}));
    // Only a download still running takes the choice: one that ended, or went on to the
    // extraction, while the dialog was open keeps the state its worker gave it.
    DownloadState running = DownloadState::Downloading;
    if (choice == QStringLiteral("Pause")) {
        if (launcher.etat_telechargement.compare_exchange_strong(running, DownloadState::Paused)) {
            launcher.hide_download_rate();
        }
    } else if (choice == QStringLiteral("Annuler")) {
        launcher.etat_telechargement.compare_exchange_strong(running, DownloadState::Idle);
    }
}

}  // namespace

void VantrelLauncher::bouton_clique() {
    if (starts_the_game(btn_action->text(), *t())) {
        lancer_jeu();
        return;
    }
    switch (etat_telechargement.load()) {
        case DownloadState::Downloading: ask_pause_choice(*this); return;
        case DownloadState::Extracting: return;
        case DownloadState::Paused:
        case DownloadState::Idle:
            // A worker started while an earlier one has not yet seen the pause or the cancel
            // waits for it to end; while one waits, a click would only repeat it.
            if (install_turns.book(download_target())) {
                start_booked([this] { telecharger_et_installer(); });
            }
            return;
    }
}

void VantrelLauncher::demander_quitter() {
    const std::shared_ptr<const TextDictionary> texts = t();
    const QString quit = texts->get("btn_quit", "Quitter");
    const QString minimise = texts->get("btn_minimize", "Réduire");
    const std::optional<QString> choice =
        ask_choice(dlg, new CustomDialog(this, texts->get("msg_quit_title", "Quitter"),
                                         texts->get("msg_quit", "Voulez-vous quitter ?"),
                                         {quit, minimise, QStringLiteral("Retour")}));
    if (choice == quit) {
        quitter_app();
    } else if (choice == minimise) {
        leave_screen();
    }
}

// Neither waits for workers nor saves: a download stops where it is, its partial archive
// stays for a later resume.
void VantrelLauncher::quitter_app() {
    vlog::info(QStringLiteral("Fermeture du launcher."));
    if (tray) {
        tray->hide();
    }
    QApplication::exit(0);
}
