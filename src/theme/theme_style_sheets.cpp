#include "theme/theme_style_sheets.h"

#include "theme/hover_color.h"

namespace theme_styles {
namespace {
QString px(int value) { return QString::number(value) + QStringLiteral("px"); }
QString hover_rule(const QString& hover) {
    return QStringLiteral(" QPushButton:hover { background-color: ") + hover +
           QStringLiteral("; }");
}
}  // namespace

QString weight(const ThemeGroup& group, std::string_view bold_key) {
    return group.flag(bold_key) ? QStringLiteral("bold") : QStringLiteral("normal");
}

QString font_style(const ThemeGroup& group, std::string_view italic_key) {
    return group.flag(italic_key) ? QStringLiteral("italic") : QStringLiteral("normal");
}

namespace {
// "font-size: {size}px; font-weight: {weight}; font-style: {style}" from a group's keys.
QString font(const ThemeGroup& g, const std::string& taille, const std::string& prefix = {}) {
    return QStringLiteral("font-size: ") + px(g.pixels(prefix + taille)) +
           QStringLiteral("; font-weight: ") + weight(g, prefix + "gras") +
           QStringLiteral("; font-style: ") + font_style(g, prefix + "italique");
}
}  // namespace

QString transparent_window(int ep, const QString& contour) {
    return QStringLiteral(
               "#CentralWidget { background-color: transparent; border-radius: 12px; "
               "border: ") +
           px(ep) + QStringLiteral(" solid ") + contour + QStringLiteral("; }");
}

QString coloured_window(const QString& fond_haut, int ep, const QString& contour) {
    return QStringLiteral("#CentralWidget { background-color: ") + fond_haut +
           QStringLiteral("; border-radius: 12px; border: ") + px(ep) + QStringLiteral(" solid ") +
           contour + QStringLiteral("; }");
}

QString barre_titre(const ThemeGroup& g) {
    return QStringLiteral("background-color: ") + g.colour("couleur") +
           QStringLiteral(
               "; border-top-left-radius: 12px; border-top-right-radius: 12px; "
               "border: none;");
}

QString chapitre(const ThemeGroup& g) {
    return QStringLiteral("color: ") + g.colour("couleur") + QStringLiteral("; ") +
           font(g, "taille") + QStringLiteral("; background: transparent; border: none;");
}

QColor parsed_colour(const QString& text) {
    const QColor colour = QColor::fromString(text);
    return colour.isValid() ? colour : QColor(Qt::black);
}

QString bottom_bar_style(const QColor& c) {
    return QStringLiteral(
               "background-color: rgba(%1, %2, %3, 220); border-bottom-left-radius: "
               "12px; border-bottom-right-radius: 12px; border: none;")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue());
}

QString titre(const ThemeGroup& g) {
    return QStringLiteral("background: transparent; color: red; ") + font(g, "taille") +
           QStringLiteral("; border: none;");
}

QString patchnote(const ThemeGroup& g) {
    return QStringLiteral("QTextEdit { background-color: rgba(15, 15, 15, 180); color: ") +
           g.colour("couleur") + QStringLiteral("; ") + font(g, "taille") +
           QStringLiteral(
               "; border-radius: 12px; padding: 15px; "
               "border: 1px solid rgba(255, 255, 255, 15); }");
}

QString action_base(const ThemeGroup& g) {
    return QStringLiteral("color: ") + g.colour("couleur_texte") + QStringLiteral("; ") +
           font(g, "taille_police") + QStringLiteral("; border-radius: ") +
           px(g.pixels("arrondi")) + QStringLiteral("; border: none;");
}

QString bouton_action(const QString& background, const QString& base, bool enabled) {
    QString sheet = QStringLiteral("QPushButton { background-color: ") + background +
                    QStringLiteral("; ") + base + QStringLiteral(" }");
    if (enabled) {
        sheet += hover_rule(get_hover_color(background, 115));
    }
    return sheet;
}

QString boutons_secondaires(const ThemeGroup& g) {
    const QString couleur = g.colour("couleur");
    return QStringLiteral("QPushButton { background-color: ") + couleur +
           QStringLiteral("; border-radius: ") + px(g.pixels("arrondi")) +
           QStringLiteral("; border: none; }") + hover_rule(get_hover_color(couleur, 140));
}

QString textes_telechargement(const ThemeGroup& g, const std::string& prefix) {
    return QStringLiteral("background: transparent; border: none; color: ") +
           g.colour(prefix + "couleur") + QStringLiteral("; ") + font(g, "taille", prefix) +
           QStringLiteral(";");
}

QString barre_chargement(const ThemeGroup& g) {
    const QString radius = px(g.pixels("arrondi"));
    return QStringLiteral("QProgressBar { background-color: ") + g.colour("couleur_fond") +
           QStringLiteral("; border-radius: ") + radius +
           QStringLiteral("; border: none; } QProgressBar::chunk { background-color: ") +
           g.colour("couleur_remplissage") + QStringLiteral("; border-radius: ") + radius +
           QStringLiteral("; }");
}

QString texte_dossier(const ThemeGroup& g) {
    return QStringLiteral("background: transparent; border: none; color: ") + g.colour("couleur") +
           QStringLiteral("; font-size: ") + px(g.pixels("taille")) +
           QStringLiteral("; font-weight: ") + weight(g, "gras") + QStringLiteral(";");
}

QString bouton_modifier(const ThemeGroup& g) {
    const QString couleur = g.colour("couleur");
    return QStringLiteral("QPushButton { background-color: ") + couleur +
           QStringLiteral("; color: ") + g.colour("couleur_texte") +
           QStringLiteral("; border-radius: ") + px(g.pixels("arrondi")) + QStringLiteral("; ") +
           font(g, "taille_police") + QStringLiteral("; border: none; }") +
           hover_rule(get_hover_color(couleur, 140));
}

QString version_launcher(const ThemeGroup& g) {
    return QStringLiteral("background: transparent; border: none; color: ") + g.colour("couleur") +
           QStringLiteral("; font-size: ") + px(g.pixels("taille")) + QStringLiteral(";");
}

}  // namespace theme_styles
