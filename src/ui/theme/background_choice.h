#pragma once

#include <QString>
#include <QStringList>

#include "ui/theme/theme_view.h"

// What the window background becomes for the theme's `fond_ecran` group.
struct ChoixFond {
    enum class Type {
        couleur,    // the plain colour `global`.`fond_haut`; the label is cleared
        image,      // a still picture at `path` (a file that does not load clears the label)
        animation,  // an animated GIF at `path`
        diaporama,  // a slideshow of `paths`, each shown for `vitesse_ms`
        inchange,   // the background label is left as it is
    };
    Type type = Type::inchange;
    QString path;
    QStringList paths;
    int vitesse_ms = 0;
};

// Decides the background; reads the files only to see whether they exist (and, for a
// slideshow, whether they load as pictures).
ChoixFond choisir_fond(const ThemeGroup& fond_ecran, const QString& assets_dir);
