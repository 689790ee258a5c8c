#pragma once

#include <QString>
#include <QStringList>

#include "theme/theme_view.h"

// The shortest time a slideshow shows a picture.
inline constexpr int kMinSlideshowMs = 250;

// What the window background becomes for the theme's `fond_ecran` group.
struct BackgroundChoice {
    enum class Kind {
        Colour,     // the plain colour `global`.`fond_haut`; the label is cleared
        Picture,    // a still picture at `path` (a file that does not load clears the label)
        Animation,  // an animated GIF at `path`
        Slideshow,  // a slideshow of `paths`, each shown for `interval_ms`
        Unchanged,  // the background label is left as it is
    };
    Kind kind = Kind::Unchanged;
    QString path;
    QStringList paths;
    int interval_ms = 0;
};

// The file of a still-picture background (an "image" that exists and is no animation), else
// empty: what may be decoded ahead while the window is built.
QString still_picture_path(const ThemeGroup& fond_ecran, const QString& assets_dir);

// Decides the background; reads the files only to see whether they exist (and, for a
// slideshow, whether they load as pictures).
BackgroundChoice choose_background(const ThemeGroup& fond_ecran, const QString& assets_dir);
