#pragma once

#include <QColor>
#include <QString>

#include "theme/theme_view.h"

// The style-sheet texts that theme application gives the main window's widgets, built from
// the theme groups (every key at its default where the group lacks it).
namespace theme_styles {

// "bold" / "normal" and "italic" / "normal" from a group's flags.
QString weight(const ThemeGroup& group, std::string_view bold_key);
QString font_style(const ThemeGroup& group, std::string_view italic_key);

// `central_widget`: transparent, or the plain background colour `fond_haut`.
QString transparent_window(int ep, const QString& contour);
QString coloured_window(const QString& fond_haut, int ep, const QString& contour);

QString barre_titre(const ThemeGroup& barre_titre);
QString chapitre(const ThemeGroup& chapitre);
// The colour a text such as `fond_bas` makes, black when Qt cannot parse it.
QColor parsed_colour(const QString& text);
QString bottom_bar_style(const QColor& fond_bas);
QString titre(const ThemeGroup& titre);
QString patchnote(const ThemeGroup& patchnote);

// The action button's shared declarations (`btn_action_style`).
QString action_base(const ThemeGroup& bouton_action);
// Its whole style sheet; a disabled button has no hover rule.
QString bouton_action(const QString& background, const QString& base, bool enabled);

QString boutons_secondaires(const ThemeGroup& boutons_secondaires);
// A bottom-bar text label of `textes_telechargement`, by prefix ("statut_", "pct_", "spd_").
QString textes_telechargement(const ThemeGroup& textes_telechargement, const std::string& prefix);
QString barre_chargement(const ThemeGroup& barre_chargement);
QString texte_dossier(const ThemeGroup& texte_dossier);
QString bouton_modifier(const ThemeGroup& bouton_modifier);
QString version_launcher(const ThemeGroup& version_launcher);

}  // namespace theme_styles
