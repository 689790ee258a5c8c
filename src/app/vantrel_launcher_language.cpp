// The language toggle of VantrelLauncher.
#include <QLabel>
#include <QPushButton>

#include "app/vantrel_launcher.h"

void VantrelLauncher::changer_langue() {
    const QString code =
        lang_code.get() == QStringLiteral("fr") ? QStringLiteral("en") : QStringLiteral("fr");
    lang_code.set(code);
    sauver_config();  // a failure ends the toggle here, in the old language
    const std::shared_ptr<const TextDictionary> before = t();
    rafraichir_dictionnaire_textes();

    img_flag = charger_image_locale(ThemeGroup(&t_icones, "icones").text(code.toStdString()));
    btn_langue->setIcon(img_flag);

    const std::shared_ptr<const TextDictionary> texts = t();
    lbl_path->setText(path_label_text());
    btn_change_path->setText(texts->get("btn_change", "MODIFIER"));
    lbl_version->setText(texts->get("txt_launcher", "Launcher:") + QLatin1Char(' ') +
                         env().version_launcher);
    const DownloadState state = etat_telechargement.load();
    if (state == DownloadState::Downloading || state == DownloadState::Extracting) {
        // No check runs meanwhile: the running install's status and button say it again.
        if (const std::optional<QString> status = translate_text(*before, *texts, status_text_)) {
            update_status_lbl(*status);
        }
        if (const std::optional<QString> label =
                translate_text(*before, *texts, btn_action->text())) {
            btn_action->setText(*label);
            btn_action->setAccessibleName(*label);
        }
    }
    recheck_after_change();
}
