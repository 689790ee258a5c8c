#include "ui/theme/background_choice.h"

#include <QFileInfo>
#include <QPixmap>

ChoixFond choisir_fond(const ThemeGroup& fond_ecran, const QString& assets_dir) {
    ChoixFond choice;
    const QString type = fond_ecran.text("type");
    if (type == QStringLiteral("couleur")) {
        choice.type = ChoixFond::Type::couleur;
    } else if (type == QStringLiteral("image")) {
        choice.path = fond_ecran.file("image_path", assets_dir);
        if (QFileInfo::exists(choice.path)) {
            choice.type = choice.path.toLower().endsWith(QStringLiteral(".gif"))
                              ? ChoixFond::Type::animation
                              : ChoixFond::Type::image;
        }
    } else if (type == QStringLiteral("diaporama")) {
        for (const QString& path : fond_ecran.files("diaporama_paths", assets_dir)) {
            if (QFileInfo::exists(path) && !QPixmap(path).isNull()) {
                choice.paths << path;
            }
        }
        if (!choice.paths.isEmpty()) {
            choice.type = ChoixFond::Type::diaporama;
            choice.vitesse_ms = fond_ecran.pixels("diaporama_vitesse");
        }
    }
    return choice;
}
