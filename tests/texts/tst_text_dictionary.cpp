// The text dictionary: the built-in tables by language, the French fallbacks that never
// replace a table text, the overrides of the theme document, and the lookups.
#include <QTest>

#include "texts/langues.h"
#include "texts/text_dictionary.h"

Q_DECLARE_METATYPE(Json)

namespace {
void lookup_row(const char* name, const char* code, const Json& custom_texts, const char* key,
                const char* expected) {
    QTest::newRow(name) << QString::fromUtf8(code) << custom_texts << QString::fromUtf8(key)
                        << QString::fromUtf8(expected);
}
}  // namespace

class TestTextDictionary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tables_share_their_keys();
    void lookup_data();
    void lookup();
    void fallbacks_fill_only_missing_keys_data();
    void fallbacks_fill_only_missing_keys();
    void substitution_data();
    void substitution();
};

void TestTextDictionary::tables_share_their_keys() {
    const auto& tables = langues::LANG();
    QCOMPARE(tables.size(), std::size_t{2});
    QStringList fr, en;
    for (const auto& [key, text] : tables.at(QStringLiteral("fr"))) fr << key;
    for (const auto& [key, text] : tables.at(QStringLiteral("en"))) en << key;
    QCOMPARE(fr, en);
    QCOMPARE(fr.size(), 35);
    QCOMPARE(langues::default_dl_texts().size(), std::size_t{20});
}

void TestTextDictionary::lookup_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<Json>("custom_texts");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");  // with the call-site default "<défaut>"
    const Json none = Json::object();

    lookup_row("fr table", "fr", none, "status_search", "Recherche de données réseau...");
    lookup_row("en table", "en", none, "status_search", "Searching network data...");
    lookup_row("unknown code: French table", "de", none, "btn_dl", "INSTALLER");
    lookup_row("two-line text", "en", none, "init_text",
               "Connecting to central server...\nFetching data...");
    lookup_row("fallback in English is French", "en", none, "tooltip_close", "Fermer");
    lookup_row("fallback for a reinstall", "en", none, "btn_reinstall", "RÉINSTALLER");
    lookup_row("no fallback: call-site default", "fr", none, "txt_folder", "<défaut>");
    lookup_row("unknown key", "en", none, "nope", "<défaut>");

    const Json overrides = Json::parse(R"({
        "en": {"btn_reinstall": "REINSTALL", "status_search": "Looking...",
               "txt_folder": "Folder: {}", "extra": "More"},
        "fr": {"btn_reinstall": "REFAIRE"},
        "de": {"btn_dl": "HERUNTERLADEN"},
        "it": "not a map",
        "es": {"btn_dl": 3}})");
    lookup_row("override wins over a table", "en", overrides, "status_search", "Looking...");
    lookup_row("override wins over a fallback", "en", overrides, "btn_reinstall", "REINSTALL");
    lookup_row("override for that language only", "fr", overrides, "btn_reinstall", "REFAIRE");
    lookup_row("override adds a key", "en", overrides, "txt_folder", "Folder: {}");
    lookup_row("override adds any key", "en", overrides, "extra", "More");
    lookup_row("unknown code: its own overrides", "de", overrides, "btn_dl", "HERUNTERLADEN");
    lookup_row("unknown code: French table besides", "de", overrides, "btn_play", "JOUER");
    lookup_row("unknown code: not the French overrides", "de", overrides, "btn_reinstall",
               "RÉINSTALLER");
    lookup_row("entry not a map: ignored", "it", overrides, "btn_dl", "INSTALLER");
    lookup_row("value not a text: ignored", "es", overrides, "btn_dl", "INSTALLER");
    lookup_row("empty entry", "en", Json::parse(R"({"en": {}})"), "btn_dl", "INSTALL");
}

void TestTextDictionary::lookup() {
    QFETCH(QString, code);
    QFETCH(Json, custom_texts);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const auto dictionary = build_dictionary(code, custom_texts);
    QCOMPARE(dictionary->get(key, QStringLiteral("<défaut>")), expected);
}

void TestTextDictionary::fallbacks_fill_only_missing_keys_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("fr") << QStringLiteral("fr");
    QTest::newRow("en") << QStringLiteral("en");
}

void TestTextDictionary::fallbacks_fill_only_missing_keys() {
    QFETCH(QString, code);
    const auto dictionary = build_dictionary(code, Json::object());
    const langues::TextTable& table = langues::LANG().at(code);
    QStringList added;
    for (const auto& [key, text] : dictionary->texts()) {
        const auto in_table = table.find(key);
        if (in_table != table.end()) {
            QCOMPARE(text, in_table->second);
        } else {
            added << key;
        }
    }
    QCOMPARE(added, (QStringList{"btn_reinstall", "files_missing", "tooltip_close",
                                 "tooltip_discord", "tooltip_langue", "tooltip_min",
                                 "tooltip_repair", "tooltip_rollback", "tooltip_saves"}));
}

void TestTextDictionary::substitution_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one place") << QStringLiteral("Erreur : {}")
                               << QStringLiteral("Erreur : disque plein");
    QTest::newRow("none") << QStringLiteral("Fermer") << QStringLiteral("Fermer");
    QTest::newRow("only the first")
        << QStringLiteral("{} et {}") << QStringLiteral("disque plein et {}");
    QTest::newRow("other braces kept")
        << QStringLiteral("{x} {}") << QStringLiteral("{x} disque plein");
}

void TestTextDictionary::substitution() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(fill_placeholder(text, QStringLiteral("disque plein")), expected);
    const auto dictionary = build_dictionary(QStringLiteral("fr"), Json::object());
    QCOMPARE(dictionary->format(QStringLiteral("absent"), text, QStringLiteral("disque plein")),
             expected);
}

QTEST_GUILESS_MAIN(TestTextDictionary)
#include "tst_text_dictionary.moc"
