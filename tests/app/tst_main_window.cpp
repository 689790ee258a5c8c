// The main window as built with no theme document: widget tree, default layout, first texts
// and style sheets, stacking, title-bar switch and the tray menu.
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <future>

#include "core/window_raise_channel.h"
#include "support/hit_areas.h"
#include "support/launcher_fixture.h"
#include "ui/widgets/gradient_widget.h"
#include "ui/widgets/rounded_image_label.h"
#include "ui/widgets/title_bar.h"

namespace {
QList<QWidget*> child_widgets(const QWidget* parent) {
    QList<QWidget*> widgets;
    for (QObject* child : parent->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widgets << widget;
        }
    }
    return widgets;
}

QByteArray shipped_theme() {
    QFile shipped(QStringLiteral(SHIPPED_THEME));
    return shipped.open(QIODevice::ReadOnly) ? shipped.readAll() : QByteArray();
}

// Where a label's text is drawn, in its parent's terms.
QRect text_rect(const QLabel* label) {
    const QFontMetrics metrics = label->fontMetrics();
    const QSize size(metrics.horizontalAdvance(label->text()), metrics.height());
    return QStyle::alignedRect(label->layoutDirection(), label->alignment(), size,
                               label->contentsRect())
        .translated(label->pos());
}

QByteArray theme_document(const char* theme) { return QByteArray(R"({"theme": )") + theme + "}"; }
// The window's widgets by field name.
QHash<QString, QWidget*> widgets_by_field(VantrelLauncher& l) {
    return {
        {"central_widget", l.central_widget},
        {"lbl_bg_image", l.lbl_bg_image},
        {"title_bar", l.title_bar},
        {"btn_close", l.btn_close},
        {"btn_min", l.btn_min},
        {"lbl_chapitre", l.lbl_chapitre},
        {"lbl_titre", l.lbl_titre},
        {"txt_patchnote", l.txt_patchnote},
        {"gradient_bg", l.gradient_bg},
        {"bottom_bar", l.bottom_bar},
        {"btn_action", l.btn_action},
        {"btn_discord", l.btn_discord},
        {"btn_langue", l.btn_langue},
        {"btn_saves", l.btn_saves},
        {"btn_repair", l.btn_repair},
        {"btn_rollback", l.btn_rollback},
        {"lbl_status", l.lbl_status},
        {"lbl_pct", l.lbl_pct},
        {"lbl_speed", l.lbl_speed},
        {"lbl_detail", l.lbl_detail},
        {"progress_bar", l.progress_bar},
        {"lbl_path", l.lbl_path},
        {"btn_change_path", l.btn_change_path},
        {"lbl_version", l.lbl_version},
    };
}
}  // namespace

// The regions painted on a widget.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions << static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// Stands for the browser: records the addresses the launcher opens.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void default_layout_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        const struct {
            const char* field;
            const char* parent;
            QRect geometry;
        } rows[] = {
            {"central_widget", "window", {0, 0, 970, 670}},
            {"lbl_bg_image", "central", {1, 1, 968, 668}},
            {"title_bar", "central", {1, 1, 968, 40}},
            {"btn_close", "title_bar", {933, 5, 30, 30}},
            {"btn_min", "title_bar", {898, 5, 30, 30}},
            {"lbl_chapitre", "central", {38, 12, 400, 30}},
            {"lbl_titre", "central", {30, 40, 600, 52}},
            {"txt_patchnote", "central", {30, 100, 450, 150}},
            {"gradient_bg", "central", {1, 519, 968, 40}},
            {"bottom_bar", "central", {1, 559, 968, 110}},
            {"btn_action", "bottom_bar", {25, 25, 250, 60}},
            {"btn_discord", "central", {0, 0, 60, 60}},
            {"btn_langue", "central", {0, 0, 60, 60}},
            {"btn_saves", "bottom_bar", {0, 0, 60, 60}},
            {"btn_repair", "bottom_bar", {0, 0, 60, 60}},
            {"btn_rollback", "bottom_bar", {0, 0, 60, 60}},
            {"lbl_status", "bottom_bar", {510, 20, 300, 35}},
            {"lbl_pct", "bottom_bar", {760, 20, 100, 35}},
            {"lbl_speed", "bottom_bar", {830, 22, 150, 35}},
            {"lbl_detail", "bottom_bar", {570, 0, 250, 35}},
            {"progress_bar", "bottom_bar", {510, 45, 440, 16}},
            {"lbl_path", "bottom_bar", {515, 62, 230, 35}},
            {"btn_change_path", "bottom_bar", {750, 66, 60, 18}},
            {"lbl_version", "bottom_bar", {885, 80, 80, 20}},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.field) << row.field << row.parent << row.geometry;
        }
    }
    void default_layout() {
        QFETCH(QString, field);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        const QHash<QString, QWidget*> widgets = widgets_by_field(l);
        const QHash<QString, QWidget*> parents = {{"window", &l},
                                                  {"central", l.central_widget},
                                                  {"title_bar", l.title_bar},
                                                  {"bottom_bar", l.bottom_bar}};
        QWidget* widget = widgets.value(field);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->parentWidget(), parents.value(parent));
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(l.size(), QSize(970, 670));
    }

    // A control half covered by a widget made after it takes no click on that half. (Without
    // a theme the secondary buttons all stand at 0, 0: only a theme places them.)
    void every_control_takes_clicks() {
        QFile shipped(QStringLiteral(SHIPPED_THEME));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        LauncherFixture fixture(shipped.readAll());
        const QHash<QString, QWidget*> widgets = widgets_by_field(*fixture.launcher);
        for (auto it = widgets.begin(); it != widgets.end(); ++it) {
            it.value()->setObjectName(it.key());  // named in the report
        }
        fixture.launcher->show();
        QCOMPARE(covered_controls(*fixture.launcher).join(QStringLiteral(", ")), QString());
    }

    void first_texts_and_states() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        QCOMPARE(l.central_widget->objectName(), QStringLiteral("CentralWidget"));
        QCOMPARE(l.lbl_chapitre->text(), QStringLiteral("Chapitre 1"));
        QVERIFY(l.lbl_chapitre->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(l.lbl_titre->text(), QStringLiteral("Kalimor Brumelis"));
        QCOMPARE(l.txt_patchnote->toPlainText(),
                 QStringLiteral(
                     "Connexion au serveur central en cours...\nRécupération des données..."));
        QVERIFY(l.txt_patchnote->isReadOnly());
        QCOMPARE(l.btn_action->text(), QStringLiteral("..."));
        QVERIFY(l.btn_action->isEnabled());
        QCOMPARE(l.btn_close->text(), QStringLiteral("✕"));
        QCOMPARE(l.btn_min->text(), QStringLiteral("—"));
        QCOMPARE(l.btn_close->toolTip(), QStringLiteral("Fermer"));
        QCOMPARE(l.btn_min->toolTip(), QStringLiteral("Réduire"));
        QCOMPARE(l.btn_discord->toolTip(), QStringLiteral("Rejoindre le Discord"));
        QCOMPARE(l.btn_rollback->toolTip(), QStringLiteral("Restaurer une ancienne version"));
        QVERIFY(!l.btn_rollback->isEnabled());
        QCOMPARE(l.lbl_status->toolTip(), QStringLiteral("Recherche de données réseau..."));
        QCOMPARE(l.lbl_pct->alignment(), Qt::Alignment(Qt::AlignRight));
        QVERIFY(!l.progress_bar->isTextVisible());
        QCOMPARE(l.progress_bar->maximum(), 100);
        QVERIFY(l.lbl_path->text().startsWith(QStringLiteral("Dossier : ")));
        QCOMPARE(l.btn_change_path->text(), QStringLiteral("Modifier"));
        QCOMPARE(l.lbl_version->text(), QStringLiteral("Launcher: 0.0.9"));
        QVERIFY(l.title_bar->isVisibleTo(&l));
        QVERIFY(l.lbl_logo->isHidden());  // no window icon in the assets folder
    }

    // Server texts (a version, an error naming an address) and folder names show as text:
    // markup in them is never drawn.
    void labels_show_text_not_markup() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        for (QLabel* label : {l.lbl_chapitre, l.lbl_titre, l.lbl_status, l.lbl_pct, l.lbl_speed,
                              l.lbl_path, l.lbl_version}) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void default_style_sheets_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("window") << "central_widget"
                                << "#CentralWidget { background-color: #181818; border-radius: "
                                   "12px; border: 1px solid #333333; }";
        QTest::newRow("title bar") << "title_bar"
                                   << "background-color: #111111; border-top-left-radius: 12px; "
                                      "border-top-right-radius: 12px; border: none;";
        QTest::newRow("bottom bar") << "bottom_bar"
                                    << "background-color: rgba(10, 10, 10, 220); "
                                       "border-bottom-left-radius: 12px; "
                                       "border-bottom-right-radius: 12px; border: none;";
        QTest::newRow("action button")
            << "btn_action"
            << "QPushButton { background-color: #555555; color: #FFFFFF; font-size: 20px; "
               "font-weight: bold; font-style: normal; border-radius: 12px; border: none; } "
               "QPushButton:hover { background-color: #626262; }";
        QTest::newRow("secondary button")
            << "btn_repair"
            << "QPushButton { background-color: #333333; border-radius: 12px; border: none; } "
               "QPushButton:hover { background-color: #474747; }";
        QTest::newRow("chapter") << "lbl_chapitre"
                                 << "color: #FFFFFF; font-size: 12px; font-weight: bold; "
                                    "font-style: normal; background: transparent; border: none;";
        QTest::newRow("patch notes")
            << "txt_patchnote"
            << "QTextEdit { background-color: rgba(15, 15, 15, 180); color: #FFFFFF; font-size: "
               "13px; font-weight: normal; font-style: normal; border-radius: 12px; padding: "
               "15px; border: 1px solid rgba(255, 255, 255, 15); }";
        QTest::newRow("progress bar")
            << "progress_bar"
            << "QProgressBar { background-color: #222222; border-radius: 8px; border: none; } "
               "QProgressBar::chunk { background-color: #1E90FF; border-radius: 8px; }";
        QTest::newRow("path") << "lbl_path"
                              << "background: transparent; border: none; color: #777777; "
                                 "font-size: 11px; font-weight: normal;";
        QTest::newRow("change button")
            << "btn_change_path"
            << "QPushButton { background-color: #333333; color: #FFFFFF; border-radius: 6px; "
               "font-size: 11px; font-weight: bold; font-style: normal; border: none; } "
               "QPushButton:hover { background-color: #474747; }";
        QTest::newRow("speed") << "lbl_speed"
                               << "background: transparent; border: none; color: #AAAAAA; "
                                  "font-size: 11px; font-weight: normal; font-style: normal;";
        QTest::newRow("status") << "lbl_status"
                                << "background: transparent; border: none; color: #FFFFFF; "
                                   "font-size: 13px; font-weight: bold; font-style: normal;";
        QTest::newRow("percentage") << "lbl_pct"
                                    << "background: transparent; border: none; color: #1E90FF; "
                                       "font-size: 13px; font-weight: bold; font-style: normal;";
        QTest::newRow("version") << "lbl_version"
                                 << "background: transparent; border: none; color: #444444; "
                                    "font-size: 10px;";
        // The game name is red whatever the theme says.
        QTest::newRow("title") << "lbl_titre"
                               << "background: transparent; color: red; font-size: 32px; "
                                  "font-weight: bold; font-style: normal; border: none;";
        QTest::newRow("close") << "btn_close"
                               << "QPushButton { background: transparent; color: white; border: "
                                  "none; font-size: 16px; border-radius: 6px; } "
                                  "QPushButton:hover { background-color: #E74C3C; }";
    }
    void default_style_sheets() {
        QFETCH(QString, field);
        QFETCH(QString, sheet);
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        const QHash<QString, QWidget*> widgets = widgets_by_field(l);
        QCOMPARE(widgets.value(field)->styleSheet(), sheet);
    }

    void stacking_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("central");
        QTest::addColumn<QStringList>("bottom");
        QTest::newRow("defaults") << QByteArray()
                                  << QStringList{"bg",       "title_bar", "bottom_bar",
                                                 "gradient", "discord",   "langue",
                                                 "chapitre", "titre",     "patchnote"}
                                  << QStringList{"progress", "action", "saves", "repair",
                                                 "rollback", "change", "path",  "version",
                                                 "status",   "pct",    "speed", "detail"};
        QTest::newRow("some flags off")
            << theme_document(R"({"chapitre": {"premier_plan": false},
                                  "patchnote": {"premier_plan": 0},
                                  "textes_telechargement": {"statut_premier_plan": null},
                                  "version_launcher": {"premier_plan": ""}})")
            << QStringList{"bg",        "title_bar", "chapitre", "bottom_bar", "gradient",
                           "patchnote", "discord",   "langue",   "titre"}
            << QStringList{"progress", "action",  "saves", "repair", "rollback", "status",
                           "change",   "version", "path",  "pct",    "speed",    "detail"};
    }
    void stacking() {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, central);
        QFETCH(QStringList, bottom);
        LauncherFixture fixture(document);
        VantrelLauncher& l = *fixture.launcher;
        const QHash<QWidget*, QString> names = {
            {l.lbl_bg_image, "bg"},
            {l.title_bar, "title_bar"},
            {l.bottom_bar, "bottom_bar"},
            {l.gradient_bg, "gradient"},
            {l.btn_discord, "discord"},
            {l.btn_langue, "langue"},
            {l.lbl_chapitre, "chapitre"},
            {l.lbl_titre, "titre"},
            {l.txt_patchnote, "patchnote"},
            {l.progress_bar, "progress"},
            {l.btn_action, "action"},
            {l.btn_saves, "saves"},
            {l.btn_repair, "repair"},
            {l.btn_rollback, "rollback"},
            {l.btn_change_path, "change"},
            {l.lbl_path, "path"},
            {l.lbl_version, "version"},
            {l.lbl_status, "status"},
            {l.lbl_pct, "pct"},
            {l.lbl_speed, "speed"},
            {l.lbl_detail, "detail"},
        };
        const auto order = [&](const QWidget* parent) {
            QStringList list;
            for (QWidget* child : child_widgets(parent)) {
                list << names.value(child, QStringLiteral("?"));
            }
            return list;
        };
        QCOMPARE(order(l.central_widget), central);
        QCOMPARE(order(l.bottom_bar), bottom);
    }

    void hidden_title_bar_keeps_the_chapter() {
        LauncherFixture fixture(theme_document(R"({"barre_titre": {"active": false}})"));
        VantrelLauncher& l = *fixture.launcher;
        QVERIFY(!l.title_bar->isVisibleTo(&l));
        QVERIFY(!l.btn_close->isVisibleTo(&l));
        QVERIFY(!l.btn_min->isVisibleTo(&l));
        QVERIFY(l.lbl_chapitre->isVisibleTo(&l));
    }

    void wrong_kinds_take_the_defaults() {
        // Texts where pixels belong, lists where groups belong, objects where texts belong.
        LauncherFixture fixture(theme_document(R"({
            "fenetre": {"largeur": "large", "hauteur": [670], "contour": 3,
                        "epaisseur_contour": "1"},
            "titre": ["x"],
            "bouton_action": {"x": null, "couleur_texte": {"r": 1}, "taille_police": true},
            "chapitre": {"texte": 12, "x": 38.9},
            "fond_ecran": {"type": "diaporama", "diaporama_paths": "bg.png"},
            "boutons_secondaires": {"couleur": [1, 2]},
            "pos_langue": {"x": "10", "y": {}}})"));
        VantrelLauncher& l = *fixture.launcher;
        QCOMPARE(l.size(), QSize(970, 670));
        QCOMPARE(l.lbl_titre->geometry(), QRect(30, 40, 600, 52));
        QCOMPARE(l.btn_action->geometry(), QRect(25, 25, 250, 60));
        QCOMPARE(l.lbl_chapitre->text(), QStringLiteral("Chapitre 1"));
        QCOMPARE(l.lbl_chapitre->geometry(), QRect(38, 12, 400, 30));
        QCOMPARE(l.btn_langue->geometry(), QRect(0, 0, 60, 60));
        QVERIFY(l.btn_action->styleSheet().contains(
            QStringLiteral("color: #FFFFFF; font-size: 20px;")));
        QVERIFY(l.btn_saves->styleSheet().startsWith(
            QStringLiteral("QPushButton { background-color: #333333;")));
        QVERIFY(l.diapo_timer == nullptr);
    }

    void external_group_replaces_the_builtin_one() {
        LauncherFixture fixture(theme_document(R"({"fenetre": {"largeur": 900, "hauteur": 600}})"),
                                theme_document(R"({"fenetre": {"largeur": 1000}})"));
        QCOMPARE(fixture.launcher->size(), QSize(1000, 670));
        QCOMPARE(fixture.launcher->bottom_bar->geometry(), QRect(1, 559, 998, 110));
    }

    void centred_on_the_full_screen_geometry() {
        // The offscreen screen is 800 by 800: a 971-wide window sits at floor(-171 / 2) = -86.
        LauncherFixture fixture(theme_document(R"({"fenetre": {"largeur": 971, "hauteur": 671}})"));
        QCOMPARE(fixture.launcher->pos(), QPoint(-86, 64));
    }

    void tray_menu() {
        LauncherFixture fixture;
        QMenu* menu = fixture.launcher->tray->contextMenu();
        QVERIFY(menu != nullptr);
        QVERIFY(menu->parent() == nullptr);
        QCOMPARE(menu->styleSheet(),
                 QStringLiteral("QMenu { background-color: #1A1A1A; color: white; border: 1px "
                                "solid #333333; border-radius: 6px; } QMenu::item { padding: 10px "
                                "40px; margin: 4px; border-radius: 4px; font-weight: bold; "
                                "font-size: 13px; } QMenu::item:selected { background-color: "
                                "#1E90FF; }"));
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Ouvrir"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Limite de téléchargement"));
        QCOMPARE(menu->actions()[2]->text(), QStringLiteral("Quitter"));
        QCOMPARE(fixture.launcher->timer_theme->interval(), 1000);
        QVERIFY(fixture.launcher->timer_theme->isActive());
    }

    // The buttons and the tray menu do what they show.
    void buttons_and_tray_entries_act() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        l.btn_discord->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(browser.opened, QList<QUrl>({QUrl(fixture.test_env.env.lien_discord)}));

        l.btn_min->click();
        QVERIFY(l.isMinimized());
        l.tray->contextMenu()->actions()[0]->trigger();  // "Ouvrir"
        QVERIFY(!l.isMinimized());
        QVERIFY(l.isVisible());

        l.btn_langue->click();
        QCOMPARE(l.lang_code.get(), QStringLiteral("en"));
        QCOMPARE(l.btn_change_path->text(), QStringLiteral("Change"));
    }

    // The longest texts of a download stand each in its own place in the shipped theme; a
    // status too long for its line ends at a word with an ellipsis and shows whole as its
    // tooltip.
    void shipped_download_texts_stand_apart() {
#ifdef Q_OS_WIN
        // Under Wine the offscreen platform has none of Windows' fonts: no width is Windows'.
        QSKIP("text widths need the system's own fonts");
#endif
        LauncherFixture fixture(shipped_theme());
        VantrelLauncher& l = *fixture.launcher;
        const QString status = QStringLiteral("Mode hors-ligne actif. Version locale prête.");
        l.update_status_lbl(status);
        l.update_progress_texts(QStringLiteral("100%"), QStringLiteral("99.99 Mo/s"));
        l.update_progress_detail(qint64{1023} * 1048576, qint64{1023} * 1048576, 3599.0);
        QCOMPARE(l.lbl_detail->text(), QStringLiteral("1023 / 1023 Mo - 59 min 59 s"));
        QCOMPARE(l.lbl_status->toolTip(), status);
        const QString shown = l.lbl_status->text();
        if (shown != status) {
            QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
            const QString kept = shown.chopped(1);
            QVERIFY2(status.startsWith(kept) && status.at(kept.size()) == QLatin1Char(' '),
                     qPrintable(shown));
        }
        const QList<QLabel*> labels = {l.lbl_status, l.lbl_pct, l.lbl_speed, l.lbl_detail};
        for (QLabel* label : labels) {
            QVERIFY2(label->contentsRect().contains(text_rect(label).translated(-label->pos())),
                     qPrintable(label->text()));
            for (QLabel* other : labels) {
                if (other != label) {
                    QVERIFY2(!text_rect(label).intersects(text_rect(other)),
                             qPrintable(label->text() + " / " + other->text()));
                }
            }
        }
    }

    void status_too_long_is_cut_at_a_word() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        const QString status = QStringLiteral(
            "Le serveur ne trouve pas le fichier demandé. Réessayez plus tard, ou vérifiez "
            "votre connexion.");
        l.update_status_lbl(status);
        const QString shown = l.lbl_status->text();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(status.startsWith(shown.chopped(1)));
        QCOMPARE(status.at(shown.size() - 1), QLatin1Char(' '));
        QVERIFY(l.lbl_status->fontMetrics().horizontalAdvance(shown) <=
                l.lbl_status->contentsRect().width());
        // A bigger font on the next theme cuts it again.
        fixture.apply(R"({"textes_telechargement": {"statut_taille": 20}})");
        QVERIFY(l.lbl_status->text().size() < shown.size());
        QCOMPARE(l.lbl_status->toolTip(), status);
    }

    // Every button says what it does to a screen reader; the action button has the focus at
    // start; Tab goes through the controls row by row, left to right (the disabled rollback
    // button is passed over); Enter and Space press the focused button.
    void keyboard_and_screen_readers() {
        LauncherFixture fixture(shipped_theme());
        VantrelLauncher& l = *fixture.launcher;
        l.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&l));
        QCOMPARE(QApplication::focusWidget(), l.btn_action);
        for (QPushButton* button : l.findChildren<QPushButton*>()) {
            const QString name =
                QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
            const QString expected =
                button->toolTip().isEmpty() ? button->text() : button->toolTip();
            QVERIFY2(!name.isEmpty(), qPrintable(button->objectName()));
            QCOMPARE(name, expected);
        }

        const QHash<QWidget*, QString> names = {
            {l.btn_min, "min"},       {l.btn_close, "close"},     {l.btn_discord, "discord"},
            {l.btn_langue, "langue"}, {l.txt_patchnote, "notes"}, {l.btn_action, "action"},
            {l.btn_saves, "saves"},   {l.btn_repair, "repair"},   {l.btn_change_path, "change"},
        };
        QStringList visited;
        for (int i = 0; i < names.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << names.value(QApplication::focusWidget(), QStringLiteral("?"));
        }
        QCOMPARE(visited, QStringList({"saves", "repair", "change", "min", "close", "discord",
                                       "langue", "notes", "action"}));

        const struct {
            Qt::Key key;
        } presses[] = {{Qt::Key_Return}, {Qt::Key_Enter}, {Qt::Key_Space}};
        for (const auto& press : presses) {
            l.showNormal();
            l.btn_min->setFocus();
            QTest::keyClick(l.btn_min, press.key);
            QVERIFY(l.isMinimized());
        }
    }

    // Each step of the bar repaints it whole: without, a new value brought it no paint at all
    // and its fill's end stayed as drawn before, under the transparent labels.
    void progress_bar_repaints_whole() {
        LauncherFixture fixture(shipped_theme());
        VantrelLauncher& l = *fixture.launcher;
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        l.update_progress_bar(0.40);
        QCoreApplication::processEvents();
        PaintRegions painted(l.progress_bar);
        l.update_progress_bar(0.41);
        QCoreApplication::processEvents();
        QVERIFY(!painted.regions.isEmpty());
        QRegion all;
        for (const QRegion& region : painted.regions) all += region;
        QCOMPARE(all, QRegion(l.progress_bar->rect()));
    }

    void only_a_double_click_on_the_tray_restores() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        l.showMinimized();
        l.tray_icon_activated(QSystemTrayIcon::Trigger);
        l.tray_icon_activated(QSystemTrayIcon::Context);
        QVERIFY(l.isMinimized());
        l.tray_icon_activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!l.isMinimized());
        QVERIFY(l.isVisible());
    }

    void a_second_start_brings_the_window_forward_data() {
        QTest::addColumn<bool>("hidden");  // hidden for the tray, else minimised
        QTest::newRow("minimised") << false;
        QTest::newRow("hidden") << true;
    }
    // Wired as the entry wires it: the ask of a second start, on a thread as from another
    // process, shows the window again, restored and active.
    void a_second_start_brings_the_window_forward() {
        QFETCH(bool, hidden);
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        const QString guard =
            QStringLiteral("Local\\Vantrel.Test.Window.%1").arg(QCoreApplication::applicationPid());
        WindowRaiseChannel channel(guard);
        QVERIFY(channel.listen());
        connect(&channel, &WindowRaiseChannel::raise_requested, &l,
                &VantrelLauncher::bring_forward);
        if (hidden) {
            l.hide();
        } else {
            l.showMinimized();
        }
        QWidget other;  // the window the player works in meanwhile
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());

        auto ask = std::async(std::launch::async,
                              [&guard] { return WindowRaiseChannel(guard).ask_to_raise(); });
        QTRY_VERIFY(ask.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QVERIFY(ask.get());
        QVERIFY(l.isVisible());
        QVERIFY(!l.isMinimized());
        QTRY_VERIFY(l.isActiveWindow());
        QVERIFY(!other.isActiveWindow());
    }

    void icons_logo_and_window_icon() {
        LauncherFixture fixture(theme_document(R"({"boutons_secondaires": {"taille_icone": 33},
                                                   "barre_titre": {"icone_x": 7, "icone_y": 9}})"),
                                {}, false,
                                {"discord.png", "fr.png", "save.png", "window_icon.png"});
        VantrelLauncher& l = *fixture.launcher;
        QVERIFY(!l.img_discord.isNull());
        QVERIFY(!l.img_flag.isNull());
        QVERIFY(l.img_repair.isNull());
        QCOMPARE(l.btn_discord->icon().cacheKey(), l.img_discord.cacheKey());
        QCOMPARE(l.btn_langue->iconSize(), QSize(33, 33));
        QVERIFY(l.btn_repair->icon().isNull());
        QVERIFY(l.btn_repair->iconSize() != QSize(33, 33));
        QVERIFY(!l.lbl_logo->isHidden());
        QCOMPARE(l.lbl_logo->geometry(), QRect(7, 9, 20, 20));
        QVERIFY(!l.windowIcon().isNull());
    }

    // The first logo is the picture decoded for the window icon; a later theme's is read from
    // its file as it is then.
    void logo_follows_the_theme_after_the_start() {
        LauncherFixture fixture({}, {}, false, {"window_icon.png"});
        VantrelLauncher& l = *fixture.launcher;
        const auto logo_colour = [&l] { return l.lbl_logo->pixmap().toImage().pixelColor(10, 10); };
        QCOMPARE(logo_colour(), QColor(Qt::darkCyan));
        QCOMPARE(l.windowIcon().pixmap(64, 48).toImage().pixelColor(10, 10), QColor(Qt::darkCyan));
        QCOMPARE(l.tray->icon().cacheKey(), l.windowIcon().cacheKey());
        fixture.asset_picture(QStringLiteral("window_icon.png"), Qt::red);
        fixture.apply(R"({})");
        QCOMPARE(logo_colour(), QColor(Qt::red));
        fixture.asset_picture(QStringLiteral("other.png"), Qt::blue);
        fixture.apply(R"({"fenetre": {"icone_exe": "other.png"}})");
        QCOMPARE(logo_colour(), QColor(Qt::blue));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
