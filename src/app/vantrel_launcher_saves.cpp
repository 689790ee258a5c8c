// The save manager of VantrelLauncher: the dialog, its list of saves, the remembered choice and
// the export.
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/vantrel_launcher.h"
#include "core/crash_handler.h"
#include "core/logging.h"
#include "game/save_export.h"
#include "game/save_listing.h"
#include "ui/custom_dialog.h"
#include "ui/save_manager_dialog.h"

void VantrelLauncher::ouvrir_gestionnaire_sauvegardes() {
    // Disposed of once closed, or when the first refresh fails before it is shown.
    const auto dialog = std::make_unique<SaveManagerDialog>(this, *t());
    save_win = dialog.get();
    combo_scenes = dialog->scenes;
    connect(dialog->refresh_button, &QPushButton::clicked, this,
            at_slot_boundary([this] { rafraichir_scenes(); }));
    connect(dialog->export_button, &QPushButton::clicked, this,
            at_slot_boundary([this] { exporter_sauvegarde(); }));
    connect(combo_scenes, &QComboBox::currentTextChanged, this,
            at_slot_boundary<const QString&>(
                [this](const QString& selection) { sauvegarder_selection_scene(selection); }));
    rafraichir_scenes();
    dialog->exec();
}

void VantrelLauncher::rafraichir_scenes() {
    // Filling the list is no choice of the user.
    const QSignalBlocker blocker(combo_scenes);
    combo_scenes->clear();
    _fichiers_sauvegarde.clear();
    SaveListing listing = list_saves(dossier_jeu.get());
    _fichiers_sauvegarde = std::move(listing.files);
    if (listing.labels.isEmpty()) {
        combo_scenes->addItem(t()->get("save_no_files", "Aucune sauvegarde"));
        return;
    }
    combo_scenes->addItems(listing.labels);
    const qsizetype remembered = listing.labels.indexOf(preference(Preference::LastScene));
    if (remembered >= 0) {
        combo_scenes->setCurrentIndex(static_cast<int>(remembered));
    } else {
        remember_scene(listing.labels.first());
    }
}

void VantrelLauncher::sauvegarder_selection_scene(const QString& selection) {
    if (selection.isEmpty() || selection == t()->get("save_no_files", "Aucune sauvegarde")) {
        return;
    }
    remember_scene(selection);
    rafraichir_scenes();  // a save added or changed meanwhile shows at once
}

void VantrelLauncher::remember_scene(const QString& label) {
    set_preference(Preference::LastScene, label);
    sauver_config();
}

void VantrelLauncher::exporter_sauvegarde() {
    const auto found = _fichiers_sauvegarde.find(combo_scenes->currentText());
    if (found == _fichiers_sauvegarde.end()) {
        return;  // the placeholder of an empty list
    }
    const QString save_file = found->second;
    const QString start = QDir::toNativeSeparators(
        QDir(dossier_jeu.get())
            .filePath(QStringLiteral("Backup_%1.zip").arg(QDateTime::currentSecsSinceEpoch())));
    const QString destination = hooks_.choose_save_file(this, QStringLiteral("Exporter"), start,
                                                        QStringLiteral("ZIP (*.zip)"));
    if (destination.isEmpty()) {
        return;
    }
    const auto tell = [this](const QString& title, const QString& text) {
        CustomDialog(save_win, title, text, {QStringLiteral("OK")}).exec();
    };
    try {
        export_save(save_file, destination);
    } catch (const SaveExportError& failure) {
        vlog::error(QStringLiteral("Exportation de la sauvegarde impossible : ") + save_file +
                        QStringLiteral(" -> ") + destination,
                    failure);
        tell(QStringLiteral("Erreur"),
             QStringLiteral("Échec : ") + QString::fromUtf8(failure.what()));
        return;
    }
    vlog::info(QStringLiteral("Sauvegarde exportée : ") + destination);
    tell(QStringLiteral("Succès"), t()->get("save_success", "Exportation réussie"));
}
