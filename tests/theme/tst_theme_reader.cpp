// Reading the theme document: defaults, wrong kinds, the flag rule, file names, hover colours
// and the background choice.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "theme/background_choice.h"
#include "theme/hover_color.h"
#include "theme/theme_view.h"

namespace {
ThemeView view_of(const char* json) {
    return ThemeView(std::make_shared<const Json>(Json::parse(json)));
}
// A small red PNG picture at `path`.
void save_picture(const QString& path) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path, "PNG");
}
}  // namespace

class TestThemeReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hover_colour_data() {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<int>("factor");
        QTest::addColumn<QString>("hover");
        QTest::newRow("secondary") << "#333333" << 140 << "#474747";
        QTest::newRow("action") << "#555555" << 115 << "#626262";
        QTest::newRow("short form") << "#333" << 140 << "#474747";
        QTest::newRow("value at the top lowers saturation") << "red" << 120 << "#ff3333";
        QTest::newRow("no colour name") << "pas une couleur" << 140 << "#000000";
        QTest::newRow("empty") << "" << 115 << "#000000";
    }
    void hover_colour() {
        QFETCH(QString, colour);
        QFETCH(int, factor);
        QFETCH(QString, hover);
        QCOMPARE(get_hover_color(colour, factor), hover);
        QCOMPARE(get_hover_color(Json(colour.toStdString()), factor), hover);
    }

    void hover_of_a_value_that_makes_no_colour() {
        QCOMPARE(get_hover_color(Json::array({1, 2}), 140), QStringLiteral("#555555"));
        QCOMPARE(get_hover_color(Json::object(), 115), QStringLiteral("#555555"));
        QCOMPARE(get_hover_color(Json(12), 115), QStringLiteral("#555555"));
    }

    void values_and_defaults_data() {
        QTest::addColumn<QByteArray>("theme");
        QTest::addColumn<int>("largeur");
        QTest::addColumn<QString>("contour");
        QTest::addColumn<bool>("chapitre_gras");
        QTest::addColumn<bool>("folder_bold");
        QTest::newRow("empty theme") << QByteArray("{}") << 970 << "#333333" << true << false;
        QTest::newRow("groups that are no objects")
            << QByteArray(R"({"fenetre": [1], "chapitre": "x", "texte_dossier": 3})") << 970
            << "#333333" << true << false;
        QTest::newRow("keys of the wrong kind")
            << QByteArray("{\"fenetre\": {\"largeur\": \"1000\", \"contour\": [\"#fff\"]}}") << 970
            << "#333333" << true << false;
        QTest::newRow("values that fit")
            << QByteArray(R"j({"fenetre": {"largeur": 1000.7, "contour": "rgba(1, 2, 3, 4)"},
                             "chapitre": {"gras": 0}, "texte_dossier": {"gras": "oui"}})j")
            << 1000 << "rgba(1, 2, 3, 4)" << false << true;
        // Every number is held to a range where sums and doubles of it cannot overflow.
        QTest::newRow("a huge number") << QByteArray(R"({"fenetre": {"largeur": 1e300}})") << 4096
                                       << "#333333" << true << false;
        QTest::newRow("near the int limit")
            << QByteArray(R"({"fenetre": {"largeur": 2e9}})") << 4096 << "#333333" << true << false;
        QTest::newRow("hugely negative") << QByteArray(R"({"fenetre": {"largeur": -5e9}})") << -4096
                                         << "#333333" << true << false;
        // Beyond any screen: such a window's buffers would take gigabytes.
        QTest::newRow("a window wider than any screen")
            << QByteArray(R"({"fenetre": {"largeur": 32767}})") << 4096 << "#333333" << true
            << false;
    }
    void values_and_defaults() {
        QFETCH(QByteArray, theme);
        QFETCH(int, largeur);
        QFETCH(QString, contour);
        QFETCH(bool, chapitre_gras);
        QFETCH(bool, folder_bold);
        const ThemeView view = view_of(theme.constData());
        QCOMPARE(view.group("fenetre").pixels("largeur"), largeur);
        QCOMPARE(view.group("fenetre").colour("contour"), contour);
        QCOMPARE(view.group("chapitre").flag("gras"), chapitre_gras);
        QCOMPARE(view.group("texte_dossier").flag("gras"), folder_bold);
    }

    void group_keeps_a_swapped_out_map_alive() {
        // A worker's group stays readable after a reload replaced the map it came from.
        auto document = std::make_shared<const Json>(Json::parse(R"({"chapitre": {"x": 50}})"));
        const std::weak_ptr<const Json> watched = document;
        const ThemeGroup chapitre = ThemeView(std::move(document)).group("chapitre");
        QVERIFY(!watched.expired());
        QCOMPARE(chapitre.pixels("x"), 50);
    }

    void flag_rule_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("on");
        const struct {
            const char* value;
            bool on;
        } rows[] = {{"false", false},    {"0", false},  {"0.0", false},    {"null", false},
                    {"\"\"", false},     {"[]", false}, {"{}", false},     {"true", true},
                    {"1", true},         {"-2", true},  {"\"non\"", true}, {"[0]", true},
                    {"{\"a\": 0}", true}};
        for (const auto& row : rows) {
            QTest::newRow(row.value) << QByteArray(row.value) << row.on;
        }
    }
    void flag_rule() {
        QFETCH(QByteArray, value);
        QFETCH(bool, on);
        const QByteArray theme = R"({"barre_titre": {"active": )" + value + "}}";
        QCOMPARE(view_of(theme.constData()).group("barre_titre").flag("active"), on);
    }

    void file_names_join_the_assets_folder() {
        const ThemeView view = view_of(R"({"fond_ecran": {"image_path": "fonds/a.png",
                                            "diaporama_paths": ["1.png", 2, "/abs/3.png"]},
                                            "icones": {"en": "/abs/uk.png"}})");
        const ThemeGroup fond_ecran = view.group("fond_ecran");
        QCOMPARE(fond_ecran.file("image_path", "/assets"), QStringLiteral("/assets/fonds/a.png"));
        QCOMPARE(fond_ecran.files("diaporama_paths", "/assets"),
                 (QStringList{"/assets/1.png", "/abs/3.png"}));
        QCOMPARE(view.group("icones").file("en", "/assets"), QStringLiteral("/abs/uk.png"));
        QCOMPARE(view.group("icones").text("de"), QStringLiteral("de.png"));
        QCOMPARE(view.group("icones").text("saves"), QStringLiteral("save.png"));
        QCOMPARE(view.group("fond_ecran").pixels("diaporama_vitesse"), 5000);
    }

    void background_choice_data() {
        QTest::addColumn<QByteArray>("fond_ecran");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("pictures");
        using K = BackgroundChoice::Kind;
        QTest::newRow("default") << QByteArray("{}") << int(K::Colour) << "" << 0;
        QTest::newRow("picture") << QByteArray(R"({"type": "image", "image_path": "a.png"})")
                                 << int(K::Picture) << "a.png" << 0;
        QTest::newRow("gif in capitals")
            << QByteArray(R"({"type": "image", "image_path": "ANIM.GIF"})") << int(K::Animation)
            << "ANIM.GIF" << 0;
        QTest::newRow("missing picture")
            << QByteArray(R"({"type": "image", "image_path": "none.png"})") << int(K::Unchanged)
            << "none.png" << 0;
        QTest::newRow("no picture named: the folder itself")
            << QByteArray(R"({"type": "image"})") << int(K::Picture) << "" << 0;
        QTest::newRow("slideshow keeps what loads")
            << QByteArray(R"({"type": "diaporama", "diaporama_paths":
                              ["a.png", "none.png", "broken.png", "ANIM.GIF", "a.png"]})")
            << int(K::Slideshow) << "" << 3;
        QTest::newRow("slideshow of nothing")
            << QByteArray(R"({"type": "diaporama", "diaporama_paths": ["broken.png"]})")
            << int(K::Unchanged) << "" << 0;
        QTest::newRow("unknown type")
            << QByteArray(R"({"type": "video"})") << int(K::Unchanged) << "" << 0;
    }
    // A slideshow never changes pictures more often than every 250 ms, nor less than daily.
    void slideshow_interval_has_a_floor_data() {
        QTest::addColumn<int>("vitesse");
        QTest::addColumn<int>("interval");
        QTest::newRow("zero") << 0 << 250;
        QTest::newRow("negative") << -5 << 250;
        QTest::newRow("just under") << 249 << 250;
        QTest::newRow("as given") << 1200 << 1200;
        QTest::newRow("longer than any side in pixels") << 600000 << 600000;
        QTest::newRow("a month") << 2000000000 << 24 * 3600 * 1000;
    }
    void slideshow_interval_has_a_floor() {
        QFETCH(int, vitesse);
        QFETCH(int, interval);
        QTemporaryDir assets;
        save_picture(assets.filePath("a.png"));
        const QByteArray theme =
            R"({"fond_ecran": {"type": "diaporama", "diaporama_paths": ["a.png"],
                                     "diaporama_vitesse": )" +
            QByteArray::number(vitesse) + "}}";
        const BackgroundChoice choice =
            choose_background(view_of(theme.constData()).group("fond_ecran"), assets.path());
        QCOMPARE(choice.interval_ms, interval);
    }

    void background_choice() {
        QFETCH(QByteArray, fond_ecran);
        QFETCH(int, type);
        QFETCH(QString, path);
        QFETCH(int, pictures);
        QTemporaryDir assets;
        save_picture(assets.filePath("a.png"));
        QFile gif(assets.filePath("ANIM.GIF"));
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.write(
            QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAAAAAAALAAAAAABAAEAAAICRAEAOw=="));
        gif.close();
        QFile broken(assets.filePath("broken.png"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();

        const QByteArray theme = R"({"fond_ecran": )" + fond_ecran + "}";
        const BackgroundChoice choice =
            choose_background(view_of(theme.constData()).group("fond_ecran"), assets.path());
        QCOMPARE(int(choice.kind), type);
        if (type == int(BackgroundChoice::Kind::Picture) ||
            type == int(BackgroundChoice::Kind::Animation)) {
            QCOMPARE(choice.path, assets.path() + QLatin1Char('/') + path);
        }
        QCOMPARE(choice.paths.size(), qsizetype(pictures));
    }
};

QTEST_GUILESS_MAIN(TestThemeReader)
#include "tst_theme_reader.moc"
