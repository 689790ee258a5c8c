// The language toggle of VantrelLauncher.
#include <QLabel>
#include <QPushButton>

#include "app/vantrel_launcher.h"

void VantrelLauncher::changer_langue() {
    const QString code =
        lang_code.get() == QStringLiteral("fr") ? QStringLiteral("en") : QStringLiteral("fr");
    lang_code.set(code);
    sauver_config();  // a failure ends the toggle here, in the old language
    rafraichir_dictionnaire_textes();

    img_flag = charger_image_locale(ThemeGroup(&t_icones, "icones").text(code.toStdString()));
    btn_langue->setIcon(img_flag);

    const std::shared_ptr<const TextDictionary> texts = t();
    lbl_path->setText(path_label_text());
    btn_change_path->setText(texts->get("btn_change", "MODIFIER"));
    lbl_version->setText(texts->get("txt_launcher", "Launcher:") + QLatin1Char(' ') +
                         env().version_launcher);
    recheck_after_change();
}
