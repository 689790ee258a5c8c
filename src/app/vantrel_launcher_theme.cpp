// Theme application, the background slideshow and the live reload of the external theme
// document.
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/vantrel_launcher.h"
#include "core/crash_handler.h"
#include "core/file_time.h"
#include "state/action_button.h"
#include "theme/background_choice.h"
#include "theme/theme_style_sheets.h"
#include "ui/widgets/gradient_widget.h"
#include "ui/widgets/rounded_image_label.h"
#include "ui/widgets/title_bar.h"

namespace {
// The bottom bar's height; its texts are placed in window terms, shifted by h - kBottomBar.
constexpr int kBottomBar = 110;

struct SecondaryButton {
    QPushButton* button;
    const char* position_group;
    const char* tooltip_key;
    const char* tooltip_default;
    const QIcon* icon;
};

}  // namespace

void VantrelLauncher::appliquer_theme_dynamique() {
    const ThemeView view = theme();
    const std::shared_ptr<const TextDictionary> texts = t();
    const WindowFrame frame = style_window_frame(view);
    style_title_bar(view, frame, *texts);
    style_main_area(view, frame, *texts);
    style_secondary_buttons(view, *texts);
    const int offset = frame.h - kBottomBar;
    style_progress(view, offset);
    style_folder_and_version(view, offset);
    style_layering(view);
    order_controls();
    // The background last: at start-up its picture is still decoding on its own thread, and
    // everything above is done meanwhile.
    show_background(view, frame);
}

VantrelLauncher::WindowFrame VantrelLauncher::style_window_frame(const ThemeView& view) {
    const ThemeGroup fenetre = view.group("fenetre");
    const QSize size = window_size(fenetre);
    const int w = size.width();
    const int h = size.height();
    const QString contour = fenetre.colour("contour");
    const int ep = fenetre.pixels("epaisseur_contour");

    if (width() != w || height() != h) {
        resize(w, h);
        central_widget->setGeometry(0, 0, w, h);
    }
    central_widget->setStyleSheet(theme_styles::transparent_window(ep, contour));
    lbl_bg_image->setGeometry(QRect(QPoint(ep, ep), background_size(fenetre)));
    return {w, h, ep, contour};
}

void VantrelLauncher::style_title_bar(const ThemeView& view, const WindowFrame& frame,
                                      const TextDictionary& texts) {
    namespace st = theme_styles;
    const ThemeGroup barre_titre = view.group("barre_titre");
    const int bar_width = frame.w - 2 * frame.ep;
    title_bar->setGeometry(frame.ep, frame.ep, bar_width, barre_titre.pixels("hauteur"));
    title_bar->setStyleSheet(st::barre_titre(barre_titre));
    title_bar->setVisible(barre_titre.flag("active"));

    btn_close->setGeometry(bar_width - 35, 5, 30, 30);
    btn_min->setGeometry(bar_width - 70, 5, 30, 30);
    btn_close->setToolTip(texts.get("tooltip_close", "Fermer"));
    btn_min->setToolTip(texts.get("tooltip_min", "Réduire"));

    const ThemeGroup chapitre = view.group("chapitre");
    lbl_chapitre->setStyleSheet(st::chapitre(chapitre));
    lbl_chapitre->setGeometry(chapitre.pixels("x"), chapitre.pixels("y"), 400, 30);

    const QString logo_path = view.group("fenetre").file("icone_exe", env_.dossier_assets);
    const QPixmap logo = logo_path == start_logo_.first ? std::exchange(start_logo_, {}).second
                         : QFileInfo::exists(logo_path) ? QPixmap(logo_path)
                                                        : QPixmap();
    if (logo.isNull()) {
        lbl_logo->hide();
    } else {
        lbl_logo->setPixmap(logo.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        lbl_logo->setGeometry(barre_titre.pixels("icone_x"), barre_titre.pixels("icone_y"), 20, 20);
        lbl_logo->show();
    }
}

void VantrelLauncher::style_main_area(const ThemeView& view, const WindowFrame& frame,
                                      const TextDictionary& texts) {
    namespace st = theme_styles;
    const int ep = frame.ep;
    const QColor fond_bas = st::parsed_colour(view.group("global").colour("fond_bas"));
    bottom_bar->setGeometry(ep, frame.h - kBottomBar - ep, frame.w - 2 * ep, kBottomBar);
    bottom_bar->setStyleSheet(st::bottom_bar_style(fond_bas));
    gradient_bg->setGeometry(ep, frame.h - 150 - ep, frame.w - 2 * ep, 40);
    gradient_bg->color_bottom = fond_bas;
    gradient_bg->update();

    const ThemeGroup titre = view.group("titre");
    lbl_titre->setStyleSheet(st::titre(titre));
    lbl_titre->setGeometry(titre.pixels("x"), titre.pixels("y"), 600, titre.pixels("taille") + 20);

    const ThemeGroup patchnote = view.group("patchnote");
    txt_patchnote->setStyleSheet(st::patchnote(patchnote));
    txt_patchnote->setGeometry(patchnote.pixels("x"), patchnote.pixels("y"),
                               patchnote.pixels("largeur"), patchnote.pixels("hauteur"));

    const ThemeGroup action = view.group("bouton_action");
    btn_action->setGeometry(action.pixels("x"), action.pixels("y"), action.pixels("largeur"),
                            action.pixels("hauteur"));
    btn_action_style = st::action_base(action);
    btn_action->setStyleSheet(
        st::bouton_action(restyled_action_colour(btn_action->text(), texts, action),
                          btn_action_style, btn_action->isEnabled()));
}

void VantrelLauncher::style_secondary_buttons(const ThemeView& view, const TextDictionary& texts) {
    const ThemeGroup boutons_secondaires = view.group("boutons_secondaires");
    const QString secondary_style = theme_styles::boutons_secondaires(boutons_secondaires);
    const int icon_side = boutons_secondaires.pixels("taille_icone");
    const SecondaryButton buttons[] = {
        {btn_discord, "pos_discord", "tooltip_discord", "Rejoindre le Discord", &img_discord},
        {btn_langue, "pos_langue", "tooltip_langue", "Changer la langue", &img_flag},
        {btn_saves, "pos_saves", "tooltip_saves", "Gestionnaire de sauvegardes", &img_save},
        {btn_repair, "pos_repair", "tooltip_repair", "Réparer le jeu", &img_repair},
        {btn_rollback, "pos_rollback", "tooltip_rollback", "Restaurer une ancienne version",
         &img_rollback},
    };
    for (const SecondaryButton& b : buttons) {
        const ThemeGroup position = view.group(b.position_group);
        b.button->setGeometry(position.pixels("x"), position.pixels("y"),
                              boutons_secondaires.pixels("largeur"),
                              boutons_secondaires.pixels("hauteur"));
        b.button->setStyleSheet(secondary_style);
        b.button->setIcon(*b.icon);
        if (!b.icon->isNull()) {
            b.button->setIconSize(QSize(icon_side, icon_side));
        }
        b.button->setToolTip(texts.get(b.tooltip_key, b.tooltip_default));
    }
}

void VantrelLauncher::style_progress(const ThemeView& view, int offset) {
    const ThemeGroup dl = view.group("textes_telechargement");
    const struct {
        QLabel* label;
        const char* prefix;
        int width;
    } labels[] = {{lbl_status, "statut_", 300},
                  {lbl_pct, "pct_", 100},
                  {lbl_speed, "spd_", 150},
                  {lbl_detail, "restant_", 250}};
    for (const auto& l : labels) {
        const std::string prefix = l.prefix;
        l.label->setStyleSheet(theme_styles::textes_telechargement(dl, prefix));
        l.label->setGeometry(dl.pixels(prefix + "x"), dl.pixels(prefix + "y") - offset, l.width,
                             35);
    }
    show_status_text();  // cut anew for the new font and width

    const ThemeGroup barre_chargement = view.group("barre_chargement");
    progress_bar->setGeometry(barre_chargement.pixels("x"), barre_chargement.pixels("y") - offset,
                              barre_chargement.pixels("largeur"),
                              barre_chargement.pixels("hauteur"));
    progress_bar->setStyleSheet(theme_styles::barre_chargement(barre_chargement));
}

void VantrelLauncher::style_folder_and_version(const ThemeView& view, int offset) {
    namespace st = theme_styles;
    const ThemeGroup texte_dossier = view.group("texte_dossier");
    const ThemeGroup bouton_modifier = view.group("bouton_modifier");
    lbl_path->setStyleSheet(st::texte_dossier(texte_dossier));
    lbl_path->setGeometry(
        texte_dossier.pixels("x"), texte_dossier.pixels("y") - offset,
        std::max(150, bouton_modifier.pixels("x") - texte_dossier.pixels("x") - 5), 35);
    btn_change_path->setGeometry(bouton_modifier.pixels("x"), bouton_modifier.pixels("y") - offset,
                                 bouton_modifier.pixels("largeur"),
                                 bouton_modifier.pixels("hauteur"));
    btn_change_path->setStyleSheet(st::bouton_modifier(bouton_modifier));

    const ThemeGroup version = view.group("version_launcher");
    lbl_version->setStyleSheet(st::version_launcher(version));
    lbl_version->setGeometry(version.pixels("x"), version.pixels("y") - offset, 80, 20);
}

void VantrelLauncher::style_layering(const ThemeView& view) {
    const ThemeGroup dl = view.group("textes_telechargement");
    progress_bar->lower();
    const struct {
        QWidget* widget;
        ThemeGroup group;
        const char* flag;
    } raised[] = {
        {lbl_chapitre, view.group("chapitre"), "premier_plan"},
        {lbl_titre, view.group("titre"), "premier_plan"},
        {txt_patchnote, view.group("patchnote"), "premier_plan"},
        {lbl_path, view.group("texte_dossier"), "premier_plan"},
        {lbl_version, view.group("version_launcher"), "premier_plan"},
        {lbl_status, dl, "statut_premier_plan"},
        {lbl_pct, dl, "pct_premier_plan"},
        {lbl_speed, dl, "spd_premier_plan"},
        {lbl_detail, dl, "restant_premier_plan"},
    };
    for (const auto& r : raised) {
        if (r.group.flag(r.flag)) {
            r.widget->raise();
        }
    }
}

void VantrelLauncher::show_background(const ThemeView& view, const WindowFrame& frame) {
    if (diapo_timer != nullptr) {
        diapo_timer->stop();
    }
    if (movie != nullptr) {
        movie->stop();
    }
    const BackgroundChoice background =
        choose_background(view.group("fond_ecran"), env_.dossier_assets);
    switch (background.kind) {
        case BackgroundChoice::Kind::Colour:
            lbl_bg_image->clear();
            central_widget->setStyleSheet(theme_styles::coloured_window(
                view.group("global").colour("fond_haut"), frame.ep, frame.contour));
            break;
        case BackgroundChoice::Kind::Animation: start_background_movie(background.path); break;
        case BackgroundChoice::Kind::Picture: {
            const QPixmap picture =
                QPixmap::fromImage(background_prefetch.take(background.path, lbl_bg_image->size()));
            if (picture.isNull()) {
                lbl_bg_image->clear();
            } else {
                lbl_bg_image->setPixmap(picture);
            }
            break;
        }
        case BackgroundChoice::Kind::Slideshow:
            start_slideshow(background.paths, background.interval_ms);
            break;
        case BackgroundChoice::Kind::Unchanged: break;
    }
}

void VantrelLauncher::start_background_movie(const QString& path) {
    // The label takes the new movie before the old one goes.
    QMovie* previous = movie;
    movie = new QMovie(path, QByteArray(), this);
    lbl_bg_image->setMovie(movie);
    // QLabel repaints only the frame's unscaled rectangle; the frame is stretched over the
    // whole label, so the whole label must repaint.
    connect(movie, &QMovie::frameChanged, lbl_bg_image, qOverload<>(&QWidget::update));
    movie->start();
    delete previous;
}

void VantrelLauncher::start_slideshow(const QStringList& paths, int interval_ms) {
    // The first slide only: each later one is decoded at its turn, after the first paint.
    QStringList slides = paths;
    int first = 0;
    const QImage picture = decode_slide(slides, first);
    if (picture.isNull()) {
        return;  // not one loads: the background stays as it was
    }
    diapo_paths = slides;
    diapo_idx = first;
    lbl_bg_image->setPixmap(QPixmap::fromImage(picture));
    if (diapo_timer != nullptr) {
        diapo_timer->deleteLater();  // stopped by show_background; never used again
    }
    diapo_timer = new QTimer(this);
    connect(diapo_timer, &QTimer::timeout, this,
            at_slot_boundary([this] { prochaine_image_diapo(); }));
    diapo_timer->start(interval_ms);
}

void VantrelLauncher::prochaine_image_diapo() {
    if (diapo_paths.isEmpty()) {
        return;
    }
    diapo_idx = (diapo_idx + 1) % static_cast<int>(diapo_paths.size());
    const QImage picture = decode_slide(diapo_paths, diapo_idx);
    if (!picture.isNull()) {
        lbl_bg_image->setPixmap(QPixmap::fromImage(picture));
    }
}

void VantrelLauncher::verifier_changement_theme() {
    if (env_.packaged || !QFileInfo::exists(env_.data_file)) {
        return;
    }
    try {
        const double modified = modified_seconds(env_.data_file);
        if (!(modified > last_mtime)) {
            return;
        }
        last_mtime = modified;  // a broken document is not read again until it changes
        const Json document = read_json_object(env_.data_file);
        auto new_theme = std::make_shared<const Json>(object_member(document, kThemeKey));
        auto new_texts = std::make_shared<const Json>(object_member(document, kCustomTextsKey));
        const ThemeView new_view(new_theme);

        // Replaced whole: workers holding the old maps keep reading them unchanged. The
        // preference keys stay as they are (the remembered save among them).
        Json settings = *config.get();
        settings[kThemeKey] = *new_theme;
        settings[kCustomTextsKey] = *new_texts;
        config.set(std::make_shared<const Json>(std::move(settings)));
        set_theme_map(new_theme);
        custom_texts.set(std::move(new_texts));
        t_global = new_view.group("global").contents();  // absent: every key at its default
        t_icones = new_view.group("icones").contents();

        rafraichir_dictionnaire_textes();
        appliquer_theme_dynamique();
        recharger_images_memoire();
        const struct {
            QPushButton* button;
            const QIcon& icon;
        } icons[] = {{btn_discord, img_discord},
                     {btn_langue, img_flag},
                     {btn_saves, img_save},
                     {btn_repair, img_repair},
                     {btn_rollback, img_rollback}};
        for (const auto& entry : icons) {
            if (!entry.icon.isNull()) {
                entry.button->setIcon(entry.icon);
            }
        }
    } catch (...) {
        // A tick that fails changes nothing more and says nothing: the next save retries.
    }
}
