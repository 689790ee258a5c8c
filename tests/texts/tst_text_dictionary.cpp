// The text dictionary: the built-in tables by language, the French fallbacks that never
// replace a table text, the overrides of the theme document, and the lookups.
#include <QTest>

#include "texts/langues.h"
#include "texts/text_dictionary.h"

Q_DECLARE_METATYPE(Json)

namespace {
void text_row(const char* key, const char* fr, const char* en) {
    QTest::newRow(key) << QString::fromUtf8(key) << QString::fromUtf8(fr) << QString::fromUtf8(en);
}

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
    void tables_entry_by_entry_data();
    void tables_entry_by_entry();
    void fallbacks_in_their_order();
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
    QCOMPARE(fr.size(), 59);
    QCOMPARE(langues::default_dl_texts().size(), std::size_t{20});
}

// Every text of both tables, letter for letter: a typo in one would show in the window.
void TestTextDictionary::tables_entry_by_entry_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fr");
    QTest::addColumn<QString>("en");
    text_row("init_text", "Connexion au serveur central en cours...\nRécupération des données...",
             "Connecting to central server...\nFetching data...");
    text_row("status_search", "Recherche de données réseau...", "Searching network data...");
    text_row("btn_change", "Modifier", "Change");
    text_row("tray_open", "Ouvrir", "Open");
    text_row("tray_quit", "Quitter", "Quit");
    text_row("status_not_inst", "Le jeu n'est pas installé.", "Game is not installed.");
    text_row("btn_dl", "INSTALLER", "INSTALL");
    text_row("status_maj", "Mise à jour disponible : {}", "Update available: {}");
    text_row("btn_maj", "METTRE À JOUR", "UPDATE");
    text_row("status_ok", "Système à jour. Prêt pour l'immersion.",
             "System up to date. Ready to play.");
    text_row("btn_play", "JOUER", "PLAY");
    text_row("status_offline_play", "Mode hors-ligne actif. Version locale prête.",
             "Offline mode active. Local version ready.");
    text_row("btn_play_offline", "JOUER HORS-LIGNE", "PLAY OFFLINE");
    text_row("status_err", "Aucune connexion internet détectée.",
             "No internet connection detected.");
    text_row("btn_dl_ing", "PAUSE / STOP", "PAUSE / STOP");
    text_row("dl_data", "Téléchargement des données...", "Downloading data...");
    text_row("dl_paused", "Téléchargement en pause.", "Download paused.");
    text_row("btn_resume", "REPRENDRE", "RESUME");
    text_row("dl_extract_btn", "EXTRACTION...", "EXTRACTING...");
    text_row("dl_verif", "Vérification de l'intégrité...", "Verifying integrity...");
    text_row("dl_extract", "Décompression de l'installation...", "Extracting...");
    text_row("dl_install", "Installation finale...", "Final installation...");
    text_row("dl_heal", "Réparation des fichiers ({})...", "Repairing files ({})...");
    text_row("dl_err", "Erreur : {}", "Error: {}");
    text_row("status_launcher_failed", "Échec de la MAJ du launcher : {}",
             "Launcher update failed: {}");
    text_row("btn_retry", "RÉESSAYER", "RETRY");
    text_row("repair_title", "Réparation Avancée", "Advanced Repair");
    text_row("repair_desc",
             "Voulez-vous comparer vos fichiers avec le serveur et télécharger les éléments "
             "manquants/corrompus ?",
             "Do you want to check your files against the server and download missing/corrupted "
             "elements?");
    text_row("msg_quit_title", "Quitter", "Quit");
    text_row("msg_quit", "Voulez-vous quitter définitivement le launcher ?",
             "Do you want to completely quit the launcher?");
    text_row("btn_quit", "Quitter", "Quit");
    text_row("btn_minimize", "Réduire", "Minimize");
    text_row("save_mgr_title", "Gestionnaire de sauvegardes", "Save Manager");
    text_row("save_refresh", "Actualiser", "Refresh");
    text_row("save_export", "Exporter en ZIP", "Export to ZIP");
    text_row("save_no_files", "Aucune sauvegarde trouvée.", "No saves found.");
    text_row("save_success", "Sauvegarde exportée avec succès !", "Save successfully exported!");
    text_row("rollback_busy", "Restauration impossible pendant une réparation.",
             "No rollback while a repair runs.");
    text_row("game_path_too_long", "chemin du dossier du jeu trop long",
             "game folder path too long");
    text_row("notify_installed", "Installation terminée. Le jeu est prêt.",
             "Installation complete. The game is ready.");
    text_row("notify_failed", "L'installation a échoué. Ouvrez le launcher pour réessayer.",
             "The installation failed. Open the launcher to retry.");
    text_row("notify_launcher", "Le launcher a été mis à jour.", "The launcher was updated.");
    text_row("dl_retry", "Nouvelle tentative dans {} s...", "Retrying in {} s...");
    text_row("repair_failed", "Échec de la réparation : {}", "Repair failed: {}");
    text_row("repair_clean", "Aucun fichier endommagé.", "No damaged file.");
    text_row("fail_not_found", "Le serveur ne trouve pas le fichier. Réessayez plus tard.",
             "The server cannot find the file. Try again later.");
    text_row("fail_refused", "Le serveur refuse la demande. Réessayez plus tard.",
             "The server refuses the request. Try again later.");
    text_row("fail_server_down", "Le serveur est hors service. Réessayez plus tard.",
             "The server is down. Try again later.");
    text_row("fail_unreachable", "Le serveur est injoignable. Réessayez plus tard.",
             "The server cannot be reached. Try again later.");
    text_row("fail_connection",
             "Connexion au serveur perdue : vérifiez votre connexion, puis réessayez.",
             "Connection to the server lost: check your connection, then try again.");
    text_row("fail_no_network",
             "Aucune connexion internet détectée : vérifiez votre connexion, puis réessayez.",
             "No internet connection detected: check your connection, then try again.");
    text_row("fail_certificate",
             "Certificat du serveur refusé : vérifiez la date et l'heure de l'ordinateur, puis "
             "réessayez.",
             "Server certificate refused: check the computer's date and time, then try again.");
    text_row("fail_ca_bundle", "Fichier de certificats absent ou vide : réinstallez le launcher.",
             "Certificate bundle missing or empty: reinstall the launcher.");
    text_row("fail_disk_full", "Espace disque insuffisant : libérez de la place, puis réessayez.",
             "Not enough disk space: free some space, then try again.");
    text_row("fail_space_missing", "Espace disque insuffisant : il manque {} sur {}",
             "Not enough disk space: {} missing on {}");
    text_row("fail_protected",
             "Dossier protégé : choisissez un autre dossier ou lancez en administrateur.",
             "Protected folder: choose another folder or run as administrator.");
    text_row("fail_unreadable", "Le serveur a envoyé une réponse illisible. Réessayez plus tard.",
             "The server sent an unreadable answer. Try again later.");
    text_row("tray_speed_limit", "Limite de téléchargement", "Download limit");
    text_row("tray_speed_none", "Aucune", "None");
}

void TestTextDictionary::fallbacks_in_their_order() {
    const std::vector<std::pair<QString, QString>> expected = {
        {"status_search", "Recherche..."},
        {"dl_data", "Récupération des données..."},
        {"dl_paused", "En pause"},
        {"dl_extract_btn", "EXTRACTION..."},
        {"dl_verif", "Vérification..."},
        {"dl_extract", "Extraction..."},
        {"dl_install", "Installation..."},
        {"btn_retry", "RÉESSAYER"},
        {"btn_resume", "REPRENDRE"},
        {"btn_reinstall", "RÉINSTALLER"},
        {"files_missing", "Fichiers introuvables"},
        {"tooltip_close", "Fermer"},
        {"tooltip_min", "Réduire"},
        {"tooltip_discord", "Rejoindre le Discord"},
        {"tooltip_langue", "Changer la langue"},
        {"tooltip_saves", "Gestionnaire de sauvegardes"},
        {"tooltip_repair", "Réparer le jeu"},
        {"tooltip_rollback", "Restaurer une ancienne version"},
        {"tray_open", "Ouvrir"},
        {"tray_quit", "Quitter"},
    };
    QVERIFY(langues::default_dl_texts() == expected);
}

void TestTextDictionary::tables_entry_by_entry() {
    QFETCH(QString, key);
    QFETCH(QString, fr);
    QFETCH(QString, en);
    const auto& tables = langues::LANG();
    QCOMPARE(tables.at(QStringLiteral("fr")).at(key), fr);
    QCOMPARE(tables.at(QStringLiteral("en")).at(key), en);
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
        } else if (!key.startsWith(QStringLiteral("err_"))) {  // the failure reasons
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
