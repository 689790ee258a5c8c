// The update check of a real launcher against a real HTTPS server: what it emits and in which
// order, the download target it leaves, the rollback button and the failure paths.
#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QUrlQuery>
#include <QtTest>
#include <memory>
#include <mutex>

#include "core/vantrel_launcher.h"
#include "support/https_test_server.h"
#include "support/test_environment.h"
#include "support/worker_emissions.h"
#include "update/https_client.h"

using namespace test_answers;

namespace {

const QString kBase = QStringLiteral("https://127.0.0.1:1/base.zip");
const QString kPatch = QStringLiteral("https://127.0.0.1:1/patch.zip");

QByteArray record(const char* launcher_version = "0.0.9") {
    return QByteArray::fromStdString(Json{
        {"launcher_version", launcher_version},
        {"url_launcher", "https://127.0.0.1:1/launcher.exe"},
        {"version", "1.0.1"},
        {"hash_sha256", std::string(64, 'a')},
        {"url_jeu_de_base", kBase.toStdString()},
        {"url_telechargement", kPatch.toStdString()},
        {"version_rollback", "1.0.0"},
        {"url_rollback", "https://127.0.0.1:1/rollback.zip"},
        {"changelog",
         "- brume\n- lanternes"}}.dump());
}

// A launcher whose update server is the test server, its game installed or not.
struct CheckFixture {
    CheckFixture(const HttpsTestServer& server, bool installed, const QString& version_locale,
                 const QByteArray& custom_texts = {})
        : test_env(server.url(QString())) {
        test_env.env.ca_bundle = server.ca_file();
        const QString game = test_env.env.base_dir + QStringLiteral("/Kalimor Brumelis");
        QDir().mkpath(game);
        if (installed) {
            TestEnvironment::write(game + QStringLiteral("/Game.exe"), "#!/bin/sh\n");
        }
        TestEnvironment::write(test_env.env.user_prefs_file,
                               QByteArray::fromStdString(
                                   Json{{"version_locale", version_locale.toStdString()}}.dump()));
        if (!custom_texts.isEmpty()) {
            TestEnvironment::write(test_env.env.data_file,
                                   "{\"custom_texts\": {\"fr\": " + custom_texts + "}}");
        }
        launcher = std::make_unique<VantrelLauncher>(test_env.env);
        emissions = std::make_unique<WorkerEmissions>(launcher->signals);
    }

    TestEnvironment test_env;
    std::unique_ptr<VantrelLauncher> launcher;
    std::unique_ptr<WorkerEmissions> emissions;
};

}  // namespace

class TestLauncherUpdateCheck : public QObject {
    Q_OBJECT

    std::unique_ptr<HttpsTestServer> server_;

    void serve_record(const HttpsTestServer::Handler& handler) {
        server_->on_get("/maj/version.json", handler);
    }

private Q_SLOTS:
    void initTestCase() {
        https_global_init();
        server_ = std::make_unique<HttpsTestServer>();
    }

    void check_sets_window_and_target_data() {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("version_locale");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<bool>("rollback");
        QTest::addColumn<QString>("target");  // "-" when left unset
        QTest::addColumn<QString>("version_cible");
        QTest::addColumn<QString>("log_line");

        const QString notes =
            QStringLiteral("patch|--- PATCH NOTES 1.0.1 ---\n\n- brume\n- lanternes");
        QTest::newRow("not installed: only the patch notes")
            << false << "0.0.0" << QStringList{notes} << false << kBase << "1.0.1"
            << "Jeu non installé. Ciblage: Jeu de base.";
        QTest::newRow("installed and current")
            << true << "1.0.1"
            << QStringList{notes, "status|Système à jour. Prêt pour l'immersion.",
                           "button|JOUER|#27AE60|on"}
            << true << "-"
            << "1.0.1"
            << "Jeu à jour.";
        // The local version is the rollback's: no rollback offered.
        QTest::newRow("installed, another version")
            << true << "1.0.0"
            << QStringList{notes, "status|Mise à jour disponible : 1.0.1",
                           "button|METTRE À JOUR|#E67E22|on"}
            << false << kPatch << "1.0.1"
            << "Mise à jour disponible. Ciblage: Patch.";
        QTest::newRow("installed, newer than the server")
            << true << "1.2.10"
            << QStringList{notes, "status|Mise à jour disponible : 1.0.1",
                           "button|METTRE À JOUR|#E67E22|on"}
            << true << kPatch << "1.0.1"
            << "Serveur v1.0.1 | Local v1.2.10";
    }
    void check_sets_window_and_target() {
        QFETCH(bool, installed);
        QFETCH(QString, version_locale);
        QFETCH(QStringList, emitted);
        QFETCH(bool, rollback);
        QFETCH(QString, target);
        QFETCH(QString, version_cible);
        QFETCH(QString, log_line);

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        std::mutex lock;
        QString query;
        serve_record([&](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard guard(lock);
                query = QString::fromStdString(request.get_param_value("t"));
            }
            serve_bytes(record())(request, response);
        });

        CheckFixture fixture(*server_, installed, version_locale);
        VantrelLauncher& launcher = *fixture.launcher;
        // The 100 ms start shot runs the re-check sequence, which starts the check worker.
        QTRY_COMPARE(fixture.emissions->after_scan().size(), emitted.size());
        QCOMPARE(fixture.emissions->after_scan(), emitted);
        QTRY_VERIFY(fixture.test_env.log().contains(log_line));

        QCOMPARE(launcher.version_distante.get(), std::optional<QString>(QStringLiteral("1.0.1")));
        QCOMPARE(launcher._url_base.get(), std::optional<QString>(kBase));
        QCOMPARE(launcher._url_patch.get(), std::optional<QString>(kPatch));
        QCOMPARE(launcher.hash_distant.get(),
                 std::optional<QString>(QString(64, QLatin1Char('a'))));
        QCOMPARE(launcher.url_telechargement_actuelle.get(),
                 target == QLatin1String("-") ? std::nullopt : std::optional<QString>(target));
        QCOMPARE(launcher.version_cible.get(), std::optional<QString>(version_cible));
        QTRY_COMPARE(launcher.btn_rollback->isEnabled(), rollback);

        const QString log = fixture.test_env.log();
        QVERIFY(log.contains(QStringLiteral("Vérification des mises à jour sur le serveur...")));
        QVERIFY(log.contains(QStringLiteral("Serveur v1.0.1 | Local v") + version_locale));
        const std::lock_guard guard(lock);
        bool whole = false;
        const qint64 sent = query.toLongLong(&whole);
        QVERIFY2(whole && sent >= before && sent <= QDateTime::currentSecsSinceEpoch(),
                 qPrintable(query));
    }

    void rollback_tooltip_data() {
        QTest::addColumn<QByteArray>("custom_texts");
        QTest::addColumn<QString>("version_locale");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("built-in texts, available") << QByteArray() << "1.0.1"
                                                   << "Restaurer une ancienne version";
        QTest::newRow("built-in texts, not available") << QByteArray() << "1.0.0"
                                                       << "Restaurer une ancienne version";
        const QByteArray custom = "{\"tooltip_rollback\": \"Revenir à la v{}\"}";
        QTest::newRow("own text, available") << custom << "1.0.1"
                                             << "Revenir à la v1.0.0";
        QTest::newRow("own text, not available") << custom << "1.0.0"
                                                 << "Revenir à la v{}";
    }
    void rollback_tooltip() {
        QFETCH(QByteArray, custom_texts);
        QFETCH(QString, version_locale);
        QFETCH(QString, tooltip);
        serve_record(serve_bytes(record()));
        CheckFixture fixture(*server_, true, version_locale, custom_texts);
        QTRY_COMPARE(fixture.launcher->btn_rollback->toolTip(), tooltip);
    }

    void failure_paths_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("version_locale");
        QTest::addColumn<QStringList>("emitted");

        const QStringList offline = {"status|Mode hors-ligne actif. Version locale prête.",
                                     "button|JOUER HORS-LIGNE|#F39C12|on"};
        const QStringList no_network = {"status|Aucune connexion internet détectée.",
                                        "button|HORS-LIGNE|#555|off"};
        QTest::newRow("404 with a recorded version: offline play")
            << 404 << QByteArray("missing") << true << "1.0.0" << offline;
        QTest::newRow("500 with a recorded version: offline play")
            << 500 << QByteArray("broken") << true << "1.0.0" << offline;
        QTest::newRow("not JSON, installed without a version: no play")
            << 200 << QByteArray("<html>") << true << "0.0.0" << no_network;
        QTest::newRow("not an object, not installed: no play")
            << 200 << QByteArray("[1, 2]") << false << "1.0.0" << no_network;
    }
    void failure_paths() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, installed);
        QFETCH(QString, version_locale);
        QFETCH(QStringList, emitted);

        serve_record(status == 200 ? serve_bytes(body) : serve_status(status, body));
        CheckFixture fixture(*server_, installed, version_locale);
        QTRY_COMPARE(fixture.emissions->after_scan().size(), emitted.size());
        QCOMPARE(fixture.emissions->after_scan(), emitted);
        QTRY_VERIFY(fixture.test_env.log().contains(QStringLiteral("Erreur vérification MAJ: ")));
        // A failed check leaves the server data and the target as they were.
        QCOMPARE(fixture.launcher->version_distante.get(), std::nullopt);
        QCOMPARE(fixture.launcher->url_telechargement_actuelle.get(), std::nullopt);
        QCOMPARE(fixture.launcher->version_cible.get(), std::nullopt);
    }

    void unreachable_server_fails_the_same_way() {
        TestEnvironment test_env;  // nothing listens on its server's port
        const QString game = test_env.env.base_dir + QStringLiteral("/Kalimor Brumelis");
        TestEnvironment::write(game + QStringLiteral("/Game.exe"), "#!/bin/sh\n");
        TestEnvironment::write(test_env.env.user_prefs_file, R"({"version_locale": "1.0.0"})");
        VantrelLauncher launcher(test_env.env);
        WorkerEmissions emissions(launcher.signals);
        QTRY_COMPARE(emissions.after_scan(),
                     (QStringList{"status|Mode hors-ligne actif. Version locale prête.",
                                  "button|JOUER HORS-LIGNE|#F39C12|on"}));
    }

    void newer_launcher_stops_the_check() {
        serve_record(serve_bytes(record("0.0.10")));
        CheckFixture fixture(*server_, true, QStringLiteral("1.0.0"));
        QTRY_COMPARE(fixture.emissions->after_scan(),
                     (QStringList{"status|Mise à jour du launcher...",
                                  "button|TÉLÉCHARGEMENT...|#E67E22|off"}));
        QTRY_VERIFY(fixture.test_env.log().contains(
            QStringLiteral("Mise à jour du launcher requise : 0.0.9 -> 0.0.10")));
        QCOMPARE(fixture.launcher->version_distante.get(), std::nullopt);
        QCOMPARE(fixture.launcher->url_telechargement_actuelle.get(), std::nullopt);
    }
};

QTEST_MAIN(TestLauncherUpdateCheck)
#include "tst_launcher_update_check.moc"
