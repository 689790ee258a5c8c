// Theme application on a running launcher: backgrounds, re-application, and the live reload
// of the external document.
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/launcher_fixture.h"
#include "ui/widgets/rounded_image_label.h"

namespace {
QByteArray theme_document(const QByteArray& theme) { return R"({"theme": )" + theme + "}"; }

// The signature and header of a PNG without its pixels: a picture format by its header that
// does not decode.
QByteArray png_header_only() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    return bytes.left(33);
}

// The union of the regions a widget paints.
class PaintedRegion : public QObject {
public:
    QRegion region;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};
}  // namespace

class TestThemeApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backgrounds_data() {
        QTest::addColumn<QByteArray>("fond_ecran");
        QTest::addColumn<QString>("shows");  // "colour", "picture", "baseline", "movie", "nothing"
        QTest::addColumn<bool>("slideshow");
        QTest::newRow("plain colour") << QByteArray(R"({"type": "couleur"})") << "colour" << false;
        QTest::newRow("picture") << QByteArray(R"({"type": "image", "image_path": "bg.png"})")
                                 << "picture" << false;
        QTest::newRow("gif in capitals plays")
            << QByteArray(R"({"type": "image", "image_path": "ANIM.GIF"})") << "movie" << false;
        QTest::newRow("missing file keeps the background")
            << QByteArray(R"({"type": "image", "image_path": "none.png"})") << "baseline" << false;
        QTest::newRow("unreadable picture clears it")
            << QByteArray(R"({"type": "image", "image_path": "broken.png"})") << "nothing" << false;
        QTest::newRow("slideshow of one picture")
            << QByteArray(R"({"type": "diaporama", "diaporama_paths": ["bg.png"],
                              "diaporama_vitesse": 1234})")
            << "picture" << true;
        QTest::newRow("gif in a slideshow is still")
            << QByteArray(R"({"type": "diaporama", "diaporama_paths": ["none.png", "ANIM.GIF"]})")
            << "picture" << true;
        QTest::newRow("slideshow of pictures that do not decode keeps the background")
            << QByteArray(R"({"type": "diaporama", "diaporama_paths": ["cut.png", "cut.png"]})")
            << "baseline" << false;
        QTest::newRow("slideshow without a picture keeps the background")
            << QByteArray(R"({"type": "diaporama", "diaporama_paths": ["none.png"]})") << "baseline"
            << false;
        QTest::newRow("unknown type keeps the background")
            << QByteArray(R"({"type": "aucun"})") << "baseline" << false;
    }
    void backgrounds() {
        QFETCH(QByteArray, fond_ecran);
        QFETCH(QString, shows);
        QFETCH(bool, slideshow);
        LauncherFixture fixture;
        fixture.asset_picture(QStringLiteral("baseline.png"), Qt::yellow);
        fixture.asset_picture(QStringLiteral("bg.png"));
        fixture.asset_bytes(QStringLiteral("ANIM.GIF"), LauncherFixture::tiny_gif());
        fixture.asset_bytes(QStringLiteral("broken.png"), "not a picture");
        fixture.asset_bytes(QStringLiteral("cut.png"), png_header_only());
        VantrelLauncher& l = *fixture.launcher;

        fixture.apply(R"({"fond_ecran": {"type": "image", "image_path": "baseline.png"}})");
        const qint64 baseline = l.lbl_bg_image->pixmap().cacheKey();
        QVERIFY(!l.lbl_bg_image->pixmap().isNull());

        fixture.apply(R"({"fond_ecran": )" + fond_ecran + "}");
        const QPixmap shown = l.lbl_bg_image->pixmap();
        const bool transparent_window = l.central_widget->styleSheet().contains(
            QStringLiteral("background-color: transparent;"));
        QCOMPARE(transparent_window, shows != QStringLiteral("colour"));
        if (shows == QStringLiteral("colour") || shows == QStringLiteral("nothing")) {
            QVERIFY(shown.isNull());
            QVERIFY(l.lbl_bg_image->movie() == nullptr);
        } else if (shows == QStringLiteral("baseline")) {
            QCOMPARE(shown.cacheKey(), baseline);
        } else if (shows == QStringLiteral("picture")) {
            QVERIFY(!shown.isNull());
            QVERIFY(shown.cacheKey() != baseline);
        } else {
            QVERIFY(l.lbl_bg_image->movie() != nullptr);
            QCOMPARE(l.lbl_bg_image->movie(), l.movie);
            QVERIFY(l.movie->fileName().endsWith(QStringLiteral("ANIM.GIF")));
            QCOMPARE(l.movie->state(), QMovie::Running);
        }
        QCOMPARE(l.diapo_timer != nullptr && l.diapo_timer->isActive(), slideshow);
    }

    void slideshow_of_one_picture_shows_it_again() {
        LauncherFixture fixture;
        fixture.asset_picture(QStringLiteral("bg.png"));
        VantrelLauncher& l = *fixture.launcher;
        fixture.apply(R"({"fond_ecran": {"type": "diaporama", "diaporama_paths": ["bg.png"],
                          "diaporama_vitesse": 1234}})");
        QCOMPARE(l.diapo_timer->interval(), 1234);
        QCOMPARE(l.diapo_paths.size(), 1);
        l.prochaine_image_diapo();
        QCOMPARE(l.diapo_idx, 0);
        QVERIFY(!l.lbl_bg_image->pixmap().isNull());

        QTimer* first = l.diapo_timer;
        fixture.apply(R"({"fond_ecran": {"type": "couleur"}})");
        QVERIFY(!first->isActive());
    }

    // The pictures come in the listed order and start again after the last.
    void slideshow_goes_round_in_order() {
        LauncherFixture fixture;
        fixture.asset_picture(QStringLiteral("a.png"), Qt::red);
        fixture.asset_picture(QStringLiteral("b.png"), Qt::green);
        fixture.asset_picture(QStringLiteral("c.png"), Qt::blue);
        VantrelLauncher& l = *fixture.launcher;
        fixture.apply(R"({"fond_ecran": {"type": "diaporama",
                          "diaporama_paths": ["b.png", "c.png", "a.png"]}})");
        const auto shown = [&l] { return l.lbl_bg_image->pixmap().toImage().pixelColor(0, 0); };
        QCOMPARE(shown(), QColor(Qt::green));
        const QColor expected[] = {Qt::blue, Qt::red, Qt::green, Qt::blue};
        for (const QColor& colour : expected) {
            l.prochaine_image_diapo();
            QCOMPARE(shown(), colour);
        }
    }

    // Only the first slide is decoded before the window is painted; each later one at its turn,
    // and one that does not decode then is passed over.
    void slideshow_decodes_each_slide_at_its_turn() {
        LauncherFixture fixture;
        fixture.asset_picture(QStringLiteral("a.png"), Qt::red);
        fixture.asset_bytes(QStringLiteral("later.png"), png_header_only());
        fixture.asset_bytes(QStringLiteral("cut.png"), png_header_only());
        fixture.asset_picture(QStringLiteral("c.png"), Qt::blue);
        VantrelLauncher& l = *fixture.launcher;
        fixture.apply(R"({"fond_ecran": {"type": "diaporama",
                          "diaporama_paths": ["a.png", "later.png", "cut.png", "c.png"]}})");
        l.show();
        QVERIFY(QTest::qWaitForWindowExposed(&l));
        const auto shown = [&l] { return l.lbl_bg_image->pixmap().toImage().pixelColor(0, 0); };
        QCOMPARE(shown(), QColor(Qt::red));

        // Whole only once the window is up: a slide decoded before would have been left out.
        fixture.asset_picture(QStringLiteral("later.png"), Qt::green);
        const QColor expected[] = {Qt::green, Qt::blue, Qt::red, Qt::green};
        for (const QColor& colour : expected) {
            l.prochaine_image_diapo();
            QCOMPARE(shown(), colour);
        }
        QCOMPARE(l.diapo_paths.size(), 3);
    }

    void gif_then_missing_picture_stops_on_the_frame() {
        LauncherFixture fixture;
        fixture.asset_bytes(QStringLiteral("a.gif"), LauncherFixture::tiny_gif());
        VantrelLauncher& l = *fixture.launcher;
        fixture.apply(R"({"fond_ecran": {"type": "image", "image_path": "a.gif"}})");
        QMovie* first = l.movie;
        fixture.apply(R"({"fond_ecran": {"type": "image", "image_path": "a.gif"}})");
        QVERIFY(l.movie != first);  // a new movie, set on the label
        QCOMPARE(l.lbl_bg_image->movie(), l.movie);
        fixture.apply(R"({"fond_ecran": {"type": "image", "image_path": "missing.gif"}})");
        QCOMPARE(l.lbl_bg_image->movie(), l.movie);
        QCOMPARE(l.movie->state(), QMovie::NotRunning);
    }

    void each_gif_frame_repaints_the_whole_label() {
        LauncherFixture fixture;
        fixture.asset_bytes(QStringLiteral("a.gif"), LauncherFixture::tiny_gif());
        VantrelLauncher& l = *fixture.launcher;
        fixture.apply(R"({"fond_ecran": {"type": "image", "image_path": "a.gif"}})");
        PaintedRegion painted;
        l.lbl_bg_image->installEventFilter(&painted);
        QCoreApplication::processEvents();
        painted.region = QRegion();
        // What QMovie sends for a new 1x1 frame.
        Q_EMIT l.movie->updated(QRect(0, 0, 1, 1));
        Q_EMIT l.movie->frameChanged(1);
        QCoreApplication::processEvents();
        QCOMPARE(painted.region, QRegion(l.lbl_bg_image->rect()));
    }

    void action_button_colour_follows_its_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("sheet_start");
        QTest::addColumn<bool>("hover");
        QTest::newRow("play") << "JOUER" << true << "QPushButton { background-color: #010101;"
                              << true;
        QTest::newRow("offline play takes the play colour")
            << "JOUER HORS-LIGNE" << true << "QPushButton { background-color: #010101;" << true;
        QTest::newRow("install") << "INSTALLER" << true
                                 << "QPushButton { background-color: #1E90FF;" << true;
        QTest::newRow("reinstall")
            << "RÉINSTALLER" << true << "QPushButton { background-color: #1E90FF;" << true;
        QTest::newRow("update") << "METTRE À JOUR" << true
                                << "QPushButton { background-color: #E67E22;" << true;
        QTest::newRow("pause") << "PAUSE / STOP" << true
                               << "QPushButton { background-color: #555555;" << true;
        QTest::newRow("disabled has no hover")
            << "JOUER" << false << "QPushButton { background-color: #010101;" << false;
    }
    void action_button_colour_follows_its_text() {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(QString, sheet_start);
        QFETCH(bool, hover);
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        l.btn_action->setText(text);
        l.btn_action->setEnabled(enabled);
        // Plain literal: moc misreads a "#" inside a raw string.
        fixture.apply("{\"bouton_action\": {\"couleur_jouer\": \"#010101\", \"arrondi\": 3}}");
        const QString sheet = l.btn_action->styleSheet();
        QVERIFY2(sheet.startsWith(sheet_start), qPrintable(sheet));
        QVERIFY(sheet.contains(QStringLiteral("border-radius: 3px; border: none; }")));
        QCOMPARE(sheet.contains(QStringLiteral("QPushButton:hover")), hover);
        QCOMPARE(l.btn_action_style,
                 QStringLiteral("color: #FFFFFF; font-size: 20px; font-weight: bold; "
                                "font-style: normal; border-radius: 3px; border: none;"));
    }

    void same_size_resizes_nothing_and_new_size_moves_nothing() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        const QPoint position = l.pos();
        fixture.apply(R"({"fenetre": {"largeur": 800, "hauteur": 500, "epaisseur_contour": 2},
                          "bouton_modifier": {"x": 600}})");
        QCOMPARE(l.size(), QSize(800, 500));
        QCOMPARE(l.pos(), position);
        QCOMPARE(l.central_widget->geometry(), QRect(0, 0, 800, 500));
        QCOMPARE(l.bottom_bar->geometry(), QRect(2, 388, 796, 110));
        QCOMPARE(l.lbl_path->geometry(), QRect(515, 232, 150, 35));  // raised to 150 wide
        QCOMPARE(l.lbl_bg_image->geometry(), QRect(2, 2, 796, 496));
    }

    // A window of no size would leave the launcher running with nothing on the screen: it is
    // held to a usable minimum.
    void window_keeps_a_usable_size() {
        LauncherFixture fixture(R"({"theme": {"fenetre": {"largeur": 0, "hauteur": -40}}})");
        VantrelLauncher& l = *fixture.launcher;
        QCOMPARE(l.size(), QSize(320, 240));
        fixture.apply(R"({"fenetre": {"largeur": -1, "hauteur": 100}})");
        QCOMPARE(l.size(), QSize(320, 240));
        QCOMPARE(l.central_widget->geometry(), QRect(0, 0, 320, 240));
    }

    // A reload replaces the theme and the text overrides; the preference keys of the settings
    // map stay (a save chosen before it is still remembered after it).
    void live_reload_applies_a_changed_document() {
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        Json chosen = *l.config.get();
        chosen["last_scene"] = "Saves/slot2.sav";
        l.config.set(std::make_shared<const Json>(chosen));
        fixture.write_external(
            "{\"theme\": {\"chapitre\": {\"x\": 50, \"couleur\": \"#ABCDEF\"}, "
            "\"titre\": {\"couleur\": \"#ABCDEF\"}, "
            R"("fenetre": {"largeur": 900}},
                "custom_texts": {"fr": {"tooltip_close": "Fermer tout"}}, "last_scene": "x"})",
            5);
        l.verifier_changement_theme();
        QCOMPARE(l.lbl_chapitre->geometry(), QRect(50, 12, 400, 30));
        QVERIFY(l.lbl_chapitre->styleSheet().startsWith(QStringLiteral("color: #ABCDEF;")));
        QVERIFY(
            l.lbl_titre->styleSheet().contains(QStringLiteral("color: red;")));  // no key sets it
        QCOMPARE(l.width(), 900);
        QCOMPARE(l.btn_close->toolTip(), QStringLiteral("Fermer tout"));
        const Json config = *l.config.get();
        QCOMPARE(text_member(config, "last_scene"), QStringLiteral("Saves/slot2.sav"));
        QVERIFY(config.at("custom_texts") == Json({{"fr", {{"tooltip_close", "Fermer tout"}}}}));
        l.sauver_config();
        QCOMPARE(text_member(read_json_object(fixture.test_env.env.user_prefs_file), "last_scene"),
                 QStringLiteral("Saves/slot2.sav"));

        // The same time again: nothing is read.
        TestEnvironment::write(fixture.test_env.env.data_file, R"({"theme": {}})");
        QFile same(fixture.test_env.env.data_file);
        same.open(QIODevice::ReadWrite);
        same.setFileTime(QDateTime::fromMSecsSinceEpoch(qint64(l.last_mtime * 1000.0)),
                         QFileDevice::FileModificationTime);
        same.close();
        l.verifier_changement_theme();
        QCOMPARE(l.width(), 900);
    }

    void broken_document_changes_nothing_until_the_next_good_save_data() {
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("json error") << QByteArray(R"({"theme": {"chapitre": {"x": 70}})");
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF") + R"({"theme": {"chapitre": {"x": 70}}})";
        QTest::newRow("not an object") << QByteArray("[1, 2]");
        QTest::newRow("theme not an object") << QByteArray(R"({"theme": [1], "custom_texts": {}})");
        QTest::newRow("texts not an object")
            << QByteArray(R"({"theme": {"chapitre": {"x": 70}}, "custom_texts": "fr"})");
    }
    void broken_document_changes_nothing_until_the_next_good_save() {
        QFETCH(QByteArray, broken);
        LauncherFixture fixture;
        VantrelLauncher& l = *fixture.launcher;
        const std::shared_ptr<const Json> theme_before = l.theme_map();
        fixture.write_external(broken, 5);
        l.verifier_changement_theme();
        QCOMPARE(l.theme_map(), theme_before);
        QCOMPARE(l.lbl_chapitre->geometry(), QRect(38, 12, 400, 30));
        QVERIFY(l.last_mtime > 0);  // taken before the read: not retried until it changes

        fixture.write_external(R"({"theme": {"chapitre": {"x": 90}}})", 1);
        l.verifier_changement_theme();
        QCOMPARE(l.lbl_chapitre->geometry(), QRect(90, 12, 400, 30));
    }

    void packaged_mode_does_not_reload() {
        LauncherFixture fixture({}, {}, /*packaged=*/true);
        VantrelLauncher& l = *fixture.launcher;
        fixture.write_external(R"({"theme": {"chapitre": {"x": 90}}})", 5);
        l.verifier_changement_theme();
        QCOMPARE(l.lbl_chapitre->geometry(), QRect(38, 12, 400, 30));
    }

    void reload_keeps_an_icon_that_goes_missing_and_shows_a_new_one() {
        LauncherFixture fixture(theme_document(R"({"icones": {"rollback": "none.png"},
                               "boutons_secondaires": {"taille_icone": 33}})"),
                                {}, false, {"discord.png", "back.png"});
        VantrelLauncher& l = *fixture.launcher;
        const qint64 discord = l.btn_discord->icon().cacheKey();
        QVERIFY(!l.btn_discord->icon().isNull());
        QVERIFY(l.btn_rollback->icon().isNull());
        const QSize default_size = l.btn_rollback->iconSize();
        QVERIFY(default_size != QSize(33, 33));

        fixture.write_external(
            R"({"theme": {"icones": {"discord": "gone.png", "rollback": "back.png"},
                          "boutons_secondaires": {"taille_icone": 33}}})",
            5);
        l.verifier_changement_theme();
        QVERIFY(l.img_discord.isNull());
        QCOMPARE(l.btn_discord->icon().cacheKey(), discord);  // kept
        QCOMPARE(l.btn_discord->iconSize(), QSize(33, 33));
        QVERIFY(!l.btn_rollback->icon().isNull());  // new, at the size it had
        QCOMPARE(l.btn_rollback->iconSize(), default_size);

        fixture.write_external(R"({"theme": {"icones": {"rollback": "back.png"},
                                             "boutons_secondaires": {"taille_icone": 33}}})",
                               1);
        l.verifier_changement_theme();
        QCOMPARE(l.btn_rollback->iconSize(), QSize(33, 33));
    }
};

QTEST_MAIN(TestThemeApplication)
#include "tst_theme_application.moc"
