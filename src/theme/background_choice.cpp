#include "theme/background_choice.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

namespace {
bool is_animation(const QString& path) { return path.toLower().endsWith(QStringLiteral(".gif")); }
}  // namespace

QString still_picture_path(const ThemeGroup& fond_ecran, const QString& assets_dir) {
    if (fond_ecran.text("type") != QStringLiteral("image")) {
        return {};
    }
    const QString path = fond_ecran.file("image_path", assets_dir);
    return QFileInfo::exists(path) && !is_animation(path) ? path : QString();
}

BackgroundChoice choose_background(const ThemeGroup& fond_ecran, const QString& assets_dir) {
    BackgroundChoice choice;
    const QString type = fond_ecran.text("type");
    if (type == QStringLiteral("couleur")) {
        choice.kind = BackgroundChoice::Kind::Colour;
    } else if (type == QStringLiteral("image")) {
        choice.path = fond_ecran.file("image_path", assets_dir);
        if (QFileInfo::exists(choice.path)) {
            choice.kind = is_animation(choice.path) ? BackgroundChoice::Kind::Animation
                                                    : BackgroundChoice::Kind::Picture;
        }
    } else if (type == QStringLiteral("diaporama")) {
        // Only the header is read here: a slide is decoded at its turn (decode_slide).
        for (const QString& path : fond_ecran.files("diaporama_paths", assets_dir)) {
            if (QFileInfo::exists(path) && QImageReader(path).canRead()) {
                choice.paths << path;
            }
        }
        if (!choice.paths.isEmpty()) {
            choice.kind = BackgroundChoice::Kind::Slideshow;
            // A speed of 0 (or less) would decode pictures without a pause.
            choice.interval_ms =
                std::max(fond_ecran.milliseconds("diaporama_vitesse"), kMinSlideshowMs);
        }
    }
    return choice;
}

QImage decode_slide(QStringList& paths, int& index) {
    while (!paths.isEmpty()) {
        index = std::clamp(index, 0, static_cast<int>(paths.size()) - 1);
        QImage picture(paths.at(index));
        if (!picture.isNull()) {
            return picture;
        }
        paths.removeAt(index);
        if (index == paths.size()) {
            index = 0;  // the next in turn after the last is the first
        }
    }
    index = 0;
    return {};
}
