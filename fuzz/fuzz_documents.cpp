// A theme document laid over the settings and applied as the window applies it: every style
// sheet, the window's size, each button's colour with its hover colour, and the background;
// the same bytes also as a preferences file. Checks what the application relies on: every
// size in a style sheet within ±kMaxPixels, the window within its minimum and kMaxPixels, a
// hover colour always "#rrggbb", a slideshow's interval within its floor and
// kMaxMilliseconds, and no failure on the way but a document or member refused.
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/json_file.h"
#include "core/settings_store.h"
#include "texts/text_dictionary.h"
#include "theme/background_choice.h"
#include "theme/hover_color.h"
#include "theme/theme_style_sheets.h"
#include "theme/theme_view.h"

namespace {

// An assets folder with a picture, an animation and a file that is no picture, which the
// seeds name.
const QString& assets_dir() {
    static QTemporaryDir folder;
    static const bool made = [] {
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QFile gif(folder.filePath(QStringLiteral("b.gif")));
        QFile text(folder.filePath(QStringLiteral("c.txt")));
        return picture.save(folder.filePath(QStringLiteral("a.png"))) &&
               gif.open(QIODevice::WriteOnly) && text.open(QIODevice::WriteOnly) &&
               text.write("no picture") > 0;
    }();
    static const QString path = made ? folder.path() : (std::abort(), QString());
    return path;
}

void require(bool holds) {
    if (!holds) std::abort();
}

void check_sheet(const QString& sheet) {
    static const QRegularExpression size(QStringLiteral("(-?[0-9]+)px"));
    for (auto it = size.globalMatch(sheet); it.hasNext();) {
        bool number = false;
        const qlonglong value = it.next().captured(1).toLongLong(&number);
        require(number && value >= -kMaxPixels && value <= kMaxPixels);
    }
    static const QRegularExpression hover(QStringLiteral(":hover \\{ background-color: ([^;]*);"));
    static const QRegularExpression rgb(QStringLiteral("^#[0-9a-f]{6}$"));
    for (auto it = hover.globalMatch(sheet); it.hasNext();) {
        require(rgb.match(it.next().captured(1)).hasMatch());
    }
}

void apply_theme(const ThemeView& view) {
    namespace st = theme_styles;
    const ThemeGroup fenetre = view.group("fenetre");
    const QSize size = window_size(fenetre);
    require(size.width() >= kMinWindowWidth && size.width() <= kMaxPixels);
    require(size.height() >= kMinWindowHeight && size.height() <= kMaxPixels);
    const int ep = fenetre.pixels("epaisseur_contour");
    const QString contour = fenetre.colour("contour");
    check_sheet(st::transparent_window(ep, contour));
    check_sheet(st::coloured_window(view.group("global").colour("fond_haut"), ep, contour));
    check_sheet(st::barre_titre(view.group("barre_titre")));
    check_sheet(st::chapitre(view.group("chapitre")));
    check_sheet(st::bottom_bar_style(st::parsed_colour(view.group("global").colour("fond_bas"))));
    check_sheet(st::titre(view.group("titre")));
    check_sheet(st::patchnote(view.group("patchnote")));
    const ThemeGroup action = view.group("bouton_action");
    const QString base = st::action_base(action);
    check_sheet(base);
    for (const char* key :
         {"couleur_jouer", "couleur_installer", "couleur_maj", "couleur_offline"}) {
        for (const bool enabled : {true, false}) {
            check_sheet(st::bouton_action(action.colour(key), base, enabled));
        }
    }
    check_sheet(st::boutons_secondaires(view.group("boutons_secondaires")));
    const ThemeGroup dl = view.group("textes_telechargement");
    for (const std::string prefix : {"statut_", "pct_", "spd_"}) {
        check_sheet(st::textes_telechargement(dl, prefix));
        (void)dl.pixels(prefix + "x");
        (void)dl.flag(prefix + "premier_plan");
    }
    check_sheet(st::barre_chargement(view.group("barre_chargement")));
    check_sheet(st::texte_dossier(view.group("texte_dossier")));
    check_sheet(st::bouton_modifier(view.group("bouton_modifier")));
    check_sheet(st::version_launcher(view.group("version_launcher")));
    // A hover colour for any value a theme may hold there.
    static const QRegularExpression rgb(QStringLiteral("^#[0-9a-f]{6}$"));
    const Json stored = action.contents();
    for (const Json& value : stored) {
        require(rgb.match(get_hover_color(value)).hasMatch());
    }

    const ThemeGroup fond_ecran = view.group("fond_ecran");
    (void)still_picture_path(fond_ecran, assets_dir());
    const BackgroundChoice background = choose_background(fond_ecran, assets_dir());
    if (background.kind == BackgroundChoice::Kind::Slideshow) {
        require(!background.paths.isEmpty());
        require(background.interval_ms >= kMinSlideshowMs &&
                background.interval_ms <= kMaxMilliseconds);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Json document;
    try {
        document = parse_json_object(bytes);
    } catch (const std::exception&) {
        return 0;  // skipped, as the layer loading skips it
    }
    Json config = default_config();
    try {
        merge_document(config, document);
    } catch (const std::exception&) {
        // A member that is no object: the merge stops there.
    }
    merge_preferences(config, document);
    apply_theme(ThemeView(std::make_shared<const Json>(config[kThemeKey])));
    (void)build_dictionary(preference_text(config, Preference::Language), config[kCustomTextsKey]);
    return 0;
}
