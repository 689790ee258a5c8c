// The three settings layers: shallow merge, failures that skip a layer, the external
// document's time and the preferences members.
#include <QDateTime>
#include <QFile>
#include <QTest>

#include "core/settings_store.h"
#include "support/test_environment.h"

namespace {

const QByteArray kBom = "\xEF\xBB\xBF";
const QByteArray kBuiltin =
    R"({"theme": {"global": {"fond_haut": "#111111", "fond_bas": "#222222"},
                  "chapitre": {"texte": "Interne"}},
        "custom_texts": {"en": {"btn_dl": "GET", "btn_play": "GO"}}})";

// The defaults with the built-in layer merged.
Json builtin_config() {
    Json config = default_config();
    config["theme"] = Json::parse(kBuiltin)["theme"];
    config["custom_texts"] = Json::parse(kBuiltin)["custom_texts"];
    return config;
}

}  // namespace

class TestConfigurationLayers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layers_data();
    void layers();
    void external_time_is_taken_before_reading();
    void builtin_theme_from_resources();
};

void TestConfigurationLayers::layers_data() {
    QTest::addColumn<QByteArray>("builtin");   // empty: no file
    QTest::addColumn<QByteArray>("external");  // empty: no file
    QTest::addColumn<QByteArray>("prefs");     // empty: no file
    QTest::addColumn<QByteArray>("expected");  // changes to the defaults, as JSON
    QTest::addColumn<QStringList>("records");  // messages after "Chargement de la configuration..."

    const QString builtin_ok = QStringLiteral("[INFO] - Thème interne chargé avec succès.");
    const QString external_ok =
        QStringLiteral("[INFO] - Thème externe appliqué avec succès par-dessus le thème de base.");
    const QString external_err = QStringLiteral("[ERROR] - Erreur chargement thème externe: ");
    const QByteArray builtin_merged = QByteArray::fromStdString(builtin_config().dump());

    QTest::newRow("no file") << QByteArray() << QByteArray() << QByteArray() << QByteArray("{}")
                             << QStringList();
    QTest::newRow("built-in only")
        << kBuiltin << QByteArray() << QByteArray() << builtin_merged << QStringList{builtin_ok};

    Json replaced = builtin_config();
    replaced["theme"]["global"] = {{"fond_haut", "#333333"}};  // whole group, no fond_bas
    replaced["custom_texts"]["en"] = {{"btn_dl", "FETCH"}};    // whole language
    replaced["custom_texts"]["fr"] = {{"btn_dl", "PRENDRE"}};
    QTest::newRow("external replaces groups and languages whole")
        << kBuiltin << QByteArray(R"({"theme": {"global": {"fond_haut": "#333333"}},
                         "custom_texts": {"en": {"btn_dl": "FETCH"},
                                          "fr": {"btn_dl": "PRENDRE"}}})")
        << QByteArray() << QByteArray::fromStdString(replaced.dump())
        << QStringList{builtin_ok, external_ok};

    const QStringList external_fails{builtin_ok, external_err};
    QTest::newRow("external with a byte-order mark")
        << kBuiltin << kBom + R"({"theme": {"global": {}}})" << QByteArray() << builtin_merged
        << external_fails;
    QTest::newRow("external not JSON") << kBuiltin << QByteArray("{\"theme\": ") << QByteArray()
                                       << builtin_merged << external_fails;
    QTest::newRow("external not UTF-8")
        << kBuiltin << QByteArray("{\"theme\": {\"chapitre\": {\"texte\": \"\xE9t\xE9\"}}}")
        << QByteArray() << builtin_merged << external_fails;
    QTest::newRow("external an array")
        << kBuiltin << QByteArray("[1, 2]") << QByteArray() << builtin_merged << external_fails;
    QTest::newRow("external nested beyond any use")
        << kBuiltin
        << R"({"theme": {"x": )" + QByteArray(50000, '[') + QByteArray(50000, ']') + "}}"
        << QByteArray() << builtin_merged << external_fails;
    QTest::newRow("external theme not an object")
        << kBuiltin << QByteArray(R"({"theme": [], "custom_texts": {"en": {}}})") << QByteArray()
        << builtin_merged << external_fails;

    Json theme_kept = builtin_config();
    theme_kept["theme"]["chapitre"] = {{"texte", "Externe"}};
    QTest::newRow("external custom_texts not an object keeps its theme")
        << kBuiltin << QByteArray(R"({"theme": {"chapitre": {"texte": "Externe"}},
                                     "custom_texts": "en"})")
        << QByteArray() << QByteArray::fromStdString(theme_kept.dump()) << external_fails;

    QTest::newRow("broken built-in, external applies")
        << kBom + kBuiltin << QByteArray(R"({"theme": {"chapitre": {"texte": "Externe"}}})")
        << QByteArray() << QByteArray(R"({"theme": {"chapitre": {"texte": "Externe"}}})")
        << QStringList{QStringLiteral("[ERROR] - Erreur chargement thème interne: "), external_ok};

    QTest::newRow("preferences")
        << QByteArray() << QByteArray()
        << QByteArray(R"({"install_path": "/jeux", "language": "en", "version_locale": "1.2.0",
                         "last_scene": "Save 3", "nom_jeu": "Autre", "theme": {"x": {}}})")
        << QByteArray(R"({"install_path": "/jeux", "language": "en", "version_locale": "1.2.0",
                         "last_scene": "Save 3"})")
        << QStringList{
               QStringLiteral("[INFO] - Préférences utilisateur chargées. Version locale: 1.2.0")};
    QTest::newRow("preferences members absent or not texts")
        << QByteArray() << QByteArray()
        << QByteArray(R"({"install_path": 3, "language": null, "last_scene": ["a"]})")
        << QByteArray("{}")
        << QStringList{
               QStringLiteral("[INFO] - Préférences utilisateur chargées. Version locale: 0.0.0")};
    QTest::newRow("preferences with a byte-order mark")
        << QByteArray() << QByteArray() << kBom + R"({"language": "en"})" << QByteArray("{}")
        << QStringList{QStringLiteral("[ERROR] - Erreur chargement préférences: ")};
    // Valid, but larger than any preferences file: never read.
    QTest::newRow("preferences over the size limit")
        << QByteArray() << QByteArray()
        << R"({"language": "en", "padding": ")" + QByteArray(kMaxLocalDocument, 'x') + R"("})"
        << QByteArray("{}")
        << QStringList{
               QStringLiteral("[ERROR] - Erreur chargement préférences: document trop grand")};
}

void TestConfigurationLayers::layers() {
    QFETCH(QByteArray, builtin);
    QFETCH(QByteArray, external);
    QFETCH(QByteArray, prefs);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, records);

    TestEnvironment test;
    const LauncherEnvironment& env = test.env;
    if (!builtin.isEmpty()) {
        test.write(env.bundle_dir + QStringLiteral("/data/launcher_data.json"), builtin);
    }
    if (!external.isEmpty()) {
        test.write(env.data_file, external);
    }
    if (!prefs.isEmpty()) {
        test.write(env.user_prefs_file, prefs);
    }

    const LoadedConfiguration loaded = load_layers(env);

    Json want = default_config();
    want.update(Json::parse(expected));  // top-level keys: whole values, as expected
    QCOMPARE(QString::fromStdString(loaded.config.dump()), QString::fromStdString(want.dump()));
    QCOMPARE(loaded.last_mtime.has_value(), !external.isEmpty());

    // One record per line: the load's own, then one per layer present, in order.
    QStringList lines = test.log().split(kLogEol, Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QVERIFY(
        lines.takeFirst().endsWith(QStringLiteral("[INFO] - Chargement de la configuration...")));
    QCOMPARE(lines.size(), records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        QVERIFY2(lines[i].contains(QStringLiteral(" - ") + records[i]), qPrintable(lines[i]));
    }
}

void TestConfigurationLayers::external_time_is_taken_before_reading() {
    // Even a broken document records its time: the live reload waits for its next change.
    TestEnvironment test;
    test.write(test.env.data_file, kBom + QByteArray("{}"));
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000).addMSecs(250);
    {
        QFile file(test.env.data_file);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const LoadedConfiguration loaded = load_layers(test.env);
    QVERIFY(loaded.last_mtime.has_value());
    QCOMPARE(*loaded.last_mtime, 1700000000.25);
}

void TestConfigurationLayers::builtin_theme_from_resources() {
    // A packaged build's bundle folder is the executable's resources (builtin_theme.qrc here).
    TestEnvironment test;
    test.env.bundle_dir = QStringLiteral(":/bundle");
    const LoadedConfiguration loaded = load_layers(test.env);
    QVERIFY2(test.log().contains(QStringLiteral("[INFO] - Thème interne chargé avec succès.")),
             qPrintable(test.log()));
    QCOMPARE(QString::fromStdString(loaded.config["theme"].dump()),
             QStringLiteral(R"({"chapitre":{"texte":"Ressource"}})"));
}

QTEST_GUILESS_MAIN(TestConfigurationLayers)
#include "tst_configuration_layers.moc"
