// Construction of the main window: the widget tree, the icons, the tray icon and the theme
// poll.
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include "app/vantrel_launcher.h"
#include "core/crash_handler.h"
#include "core/logging.h"
#include "core/platform/foreground.h"
#include "state/action_button.h"
#include "theme/theme_style_sheets.h"
#include "ui/floor_division.h"
#include "ui/widgets/gradient_widget.h"
#include "ui/widgets/rounded_image_label.h"
#include "ui/widgets/title_bar.h"

namespace {

// A label showing what a server, a file name or a player's folder says: as text, never as
// markup (a record's version in HTML drew a local picture in the title).
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
const QString kTrayMenuStyle = QStringLiteral(
    "QMenu { background-color: #1A1A1A; color: white; border: 1px solid #333333; "
    "border-radius: 6px; } "
    "QMenu::item { padding: 10px 40px; margin: 4px; border-radius: 4px; font-weight: bold; "
    "font-size: 13px; } "
    "QMenu::item:selected { background-color: #1E90FF; }");

QString title_button_style(const char* hover) {
    return QStringLiteral(
               "QPushButton { background: transparent; color: white; border: none; "
               "font-size: 16px; border-radius: 6px; } "
               "QPushButton:hover { background-color: ") +
           QLatin1String(hover) + QStringLiteral("; }");
}
}  // namespace

QIcon VantrelLauncher::charger_image_locale(const QString& nom_fichier) const {
    const QString path = asset_path(env_.dossier_assets, nom_fichier);
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

void VantrelLauncher::recharger_images_memoire() {
    const ThemeGroup icones = theme().group("icones");
    t_icones = icones.contents();
    const ThemeGroup icons(&t_icones, "icones");
    img_discord = charger_image_locale(icons.text("discord"));
    img_flag = charger_image_locale(icons.text(lang_code.get().toStdString()));
    img_save = charger_image_locale(icons.text("saves"));
    img_repair = charger_image_locale(icons.text("repair"));
    img_rollback = charger_image_locale(icons.text("rollback"));
}

void VantrelLauncher::setup_ui() {
    vlog::debug(QStringLiteral("Création de l'interface utilisateur..."));
    const ThemeView view = theme();
    const std::shared_ptr<const TextDictionary> texts = t();

    build_window_frame();
    build_title_bar(view, *texts);
    build_main_area(view, *texts);
    recharger_images_memoire();
    build_secondary_buttons();
    build_bottom_texts(*texts);
    // Before the theme is applied, which waits for the background picture: this decoding
    // overlaps its own.
    build_window_icon(view);

    appliquer_theme_dynamique();
    btn_action->setFocus();  // Enter or Space does what the window is there for

    timer_theme = new QTimer(this);
    connect(timer_theme, &QTimer::timeout, this,
            at_slot_boundary([this] { verifier_changement_theme(); }));
    timer_theme->start(1000);
}

void VantrelLauncher::build_window_frame() {
    const ThemeGroup fenetre(&t_fen, "fenetre");
    const QSize size = window_size(fenetre);
    const int w = size.width();
    const int h = size.height();
    resize(w, h);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect full = screen->geometry();
        move(floor_half(full.width() - w), floor_half(full.height() - h));
    }

    central_widget = new QWidget(this);
    central_widget->setObjectName(QStringLiteral("CentralWidget"));
    central_widget->setGeometry(0, 0, w, h);

    lbl_bg_image = new RoundedImageLabel(central_widget, 12);
}

void VantrelLauncher::build_title_bar(const ThemeView& view, const TextDictionary& texts) {
    title_bar = new TitleBar(central_widget);
    if (!view.group("barre_titre").flag("active")) {
        title_bar->hide();
    }

    lbl_logo = new QLabel(title_bar);
    lbl_logo->setStyleSheet(QStringLiteral("background: transparent; border: none;"));

    lbl_chapitre = plain_label(view.group("chapitre").text("texte"), central_widget);
    lbl_chapitre->setAttribute(Qt::WA_TransparentForMouseEvents);

    btn_close = new QPushButton(QStringLiteral("✕"), title_bar);
    btn_close->setStyleSheet(title_button_style("#E74C3C"));
    btn_close->setToolTip(texts.get("tooltip_close", "Fermer"));
    connect(btn_close, &QPushButton::clicked, this,
            at_slot_boundary([this] { demander_quitter(); }));

    btn_min = new QPushButton(QStringLiteral("—"), title_bar);
    btn_min->setStyleSheet(title_button_style("#555555"));
    btn_min->setToolTip(texts.get("tooltip_min", "Réduire"));
    connect(btn_min, &QPushButton::clicked, this, &QWidget::showMinimized);
}

void VantrelLauncher::build_main_area(const ThemeView& view, const TextDictionary& texts) {
    bottom_bar = new QWidget(central_widget);
    gradient_bg =
        new GradientWidget(ThemeGroup(&t_global, "global").colour("fond_bas"), central_widget);
    lbl_titre = plain_label(nom_jeu, central_widget);

    txt_patchnote = new QTextEdit(central_widget);
    txt_patchnote->setReadOnly(true);
    txt_patchnote->setText(texts.get("init_text", "Chargement en cours..."));

    btn_action = new QPushButton(action_button_label(ActionButton::Starting, texts), bottom_bar);
    connect(btn_action, &QPushButton::clicked, this, at_slot_boundary([this] { bouton_clique(); }));

    btn_action_style = theme_styles::action_base(view.group("bouton_action"));
    btn_action->setStyleSheet(theme_styles::bouton_action(
        action_button_colour(ActionButton::Starting, view), btn_action_style,
        action_button_enabled(ActionButton::Starting)));
}

void VantrelLauncher::build_secondary_buttons() {
    btn_discord = new QPushButton(central_widget);
    connect(btn_discord, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(env_.lien_discord)); });
    btn_langue = new QPushButton(central_widget);
    connect(btn_langue, &QPushButton::clicked, this,
            at_slot_boundary([this] { changer_langue(); }));
    btn_saves = new QPushButton(bottom_bar);
    connect(btn_saves, &QPushButton::clicked, this,
            at_slot_boundary([this] { ouvrir_gestionnaire_sauvegardes(); }));
    btn_repair = new QPushButton(bottom_bar);
    connect(btn_repair, &QPushButton::clicked, this,
            at_slot_boundary([this] { reparer_jeu_avance(); }));
    btn_rollback = new QPushButton(bottom_bar);
    connect(btn_rollback, &QPushButton::clicked, this,
            at_slot_boundary([this] { declencher_rollback(); }));
    btn_rollback->setEnabled(false);
}

void VantrelLauncher::build_bottom_texts(const TextDictionary& texts) {
    lbl_status = plain_label(texts.get("status_search", "Recherche..."), bottom_bar);
    status_text_ = lbl_status->text();
    lbl_status->setToolTip(status_text_);
    lbl_pct = plain_label(QString(), bottom_bar);
    lbl_pct->setAlignment(Qt::AlignRight);
    lbl_speed = plain_label(QString(), bottom_bar);
    lbl_detail = plain_label(QString(), bottom_bar);
    lbl_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progress_bar = new QProgressBar(bottom_bar);
    progress_bar->setTextVisible(false);
    lbl_path = plain_label(path_label_text(), bottom_bar);
    btn_change_path = new QPushButton(texts.get("btn_change", "MODIFIER"), bottom_bar);
    connect(btn_change_path, &QPushButton::clicked, this,
            at_slot_boundary([this] { choisir_dossier(); }));
    lbl_version = plain_label(
        texts.get("txt_launcher", "Launcher:") + QLatin1Char(' ') + env_.version_launcher,
        bottom_bar);
}

void VantrelLauncher::build_window_icon(const ThemeView& view) {
    const QString icon_path = view.group("fenetre").file("icone_exe", env_.dossier_assets);
    if (!QFileInfo::exists(icon_path)) {
        return;
    }
    // Decoded once for the window, the tray and the title bar's first logo.
    const QPixmap picture(icon_path);
    setWindowIcon(QIcon(picture));
    start_logo_ = {icon_path, picture};
}

void VantrelLauncher::build_tray(const TextDictionary& texts) {
    tray = new QSystemTrayIcon(this);
    tray->setIcon(windowIcon());
    // A context menu has no Qt parent; it goes with the tray icon.
    auto* menu = new QMenu();
    connect(tray, &QObject::destroyed, menu, [menu] { delete menu; });
    menu->setStyleSheet(kTrayMenuStyle);
    menu->addAction(texts.get("tray_open", "Ouvrir"), this, &QWidget::showNormal);
    build_speed_limit_menu(*menu, texts);
    menu->addAction(texts.get("tray_quit", "Quitter"), this,
                    at_slot_boundary([this] { quitter_app(); }));
    tray->setContextMenu(menu);
    tray->show();
    connect(tray, &QSystemTrayIcon::activated, this,
            at_slot_boundary<QSystemTrayIcon::ActivationReason>(
                [this](QSystemTrayIcon::ActivationReason reason) { tray_icon_activated(reason); }));
}

void VantrelLauncher::tray_icon_activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
        showNormal();
        activateWindow();
    }
}

void VantrelLauncher::bring_forward() {
    vlog::info(QStringLiteral("Second démarrage : la fenêtre est ramenée au premier plan."));
    showNormal();
    raise();
    activateWindow();
    platform::set_foreground_window(static_cast<std::uintptr_t>(winId()));
}
