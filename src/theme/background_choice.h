#pragma once

#include <QImage>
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
    QStringList paths;  // for a slideshow: the pictures that exist and look like pictures
    int interval_ms = 0;
};

// The file of a still-picture background (an "image" that exists and is no animation), else
// empty: what may be decoded ahead while the window is built.
QString still_picture_path(const ThemeGroup& fond_ecran, const QString& assets_dir);

// Decides the background; reads the files only to see whether they exist (and, for a
// slideshow, whether their headers are of a picture format: no slide is decoded here).
BackgroundChoice choose_background(const ThemeGroup& fond_ecran, const QString& assets_dir);

// Decodes the slide at `index` of `paths`. A slide that does not load leaves the list and the
// next one in turn is tried; `index` ends on the slide returned. When none loads: a null
// picture, `paths` empty and `index` 0.
QImage decode_slide(QStringList& paths, int& index);
