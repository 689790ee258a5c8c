// The update check against a real HTTPS server, with no window: what it shows and in which
// order, the download target and server data it leaves, the rollback offer and the failure
// paths.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QUrlQuery>
#include <QtTest>
#include <memory>
#include <mutex>

#include "core/worker_signals.h"
#include "state/launcher_state.h"
#include "support/https_test_server.h"
#include "support/test_environment.h"
#include "support/worker_emissions.h"
#include "update/https_client.h"
#include "update/update_check.h"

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

// The shared state of a launcher whose update server is `server`, its game installed or not,
// with the built-in French texts and `custom_texts` over them.
struct CheckFixture {
    CheckFixture(const QString& server, const QString& ca_file, bool installed,
                 const QString& version_locale, const QByteArray& custom_texts = "{}")
        : test_env(server) {
        test_env.env.ca_bundle = ca_file;
        const QString game = test_env.env.base_dir + QStringLiteral("/Kalimor Brumelis");
        QDir().mkpath(game);
        if (installed) {
            TestEnvironment::write(game + QStringLiteral("/Game.exe"), "#!/bin/sh\n");
        }
        state.dossier_jeu.set(game);
        state.version_locale.set(version_locale);
        state.set_texts(build_dictionary(QStringLiteral("fr"),
                                         Json{{"fr", Json::parse(custom_texts.toStdString())}}));
    }

    // Runs the check on this thread and applies what it found.
    UpdateCheckOutcome check() {
        UpdateCheckOutcome outcome = UpdateCheck(test_env.env, state).run();
        outcome.apply(state, signals, turns);
        return outcome;
    }

    TestEnvironment test_env;
    LauncherState state;
    InstallTurns turns;
    WorkerSignals signals;
    WorkerEmissions emissions{&signals};
};

}  // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    std::unique_ptr<HttpsTestServer> server_;

    void serve_record(const HttpsTestServer::Handler& handler) {
        server_->on_get("/maj/version.json", handler);
    }
    CheckFixture fixture(bool installed, const QString& version_locale,
                         const QByteArray& custom_texts = "{}") const {
        return CheckFixture(server_->url(QString()), server_->ca_file(), installed, version_locale,
                            custom_texts);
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

        CheckFixture f = fixture(installed, version_locale);
        const UpdateCheckOutcome outcome = f.check();
        QCOMPARE(f.emissions.all(), emitted);
        QVERIFY(outcome.rollback.has_value());
        QCOMPARE(outcome.rollback->available, rollback);
        QVERIFY(!outcome.launcher_url);

        const LauncherState& state = f.state;
        QCOMPARE(state.version_distante.get(), std::optional<QString>(QStringLiteral("1.0.1")));
        QCOMPARE(state._url_base.get(), std::optional<QString>(kBase));
        QCOMPARE(state._url_patch.get(), std::optional<QString>(kPatch));
        QCOMPARE(state.hash_distant.get(), std::optional<QString>(QString(64, QLatin1Char('a'))));
        QCOMPARE(state.version_rollback.get(), QStringLiteral("1.0.0"));
        QCOMPARE(state.url_rollback.get(), QStringLiteral("https://127.0.0.1:1/rollback.zip"));
        QCOMPARE(state.url_telechargement_actuelle.get(),
                 target == QLatin1String("-") ? std::nullopt : std::optional<QString>(target));
        QCOMPARE(state.version_cible.get(), std::optional<QString>(version_cible));

        const QString log = f.test_env.log();
        QVERIFY(log.contains(log_line));
        QVERIFY(log.contains(QStringLiteral("Vérification des mises à jour sur le serveur...")));
        QVERIFY(log.contains(QStringLiteral("Serveur v1.0.1 | Local v") + version_locale));
        const std::lock_guard guard(lock);
        bool whole = false;
        const qint64 sent = query.toLongLong(&whole);
        QVERIFY2(whole && sent >= before && sent <= QDateTime::currentSecsSinceEpoch(),
                 qPrintable(query));
    }

    // A current game keeps the address the target already had.
    void current_game_keeps_the_address() {
        serve_record(serve_bytes(record()));
        CheckFixture f = fixture(true, QStringLiteral("1.0.1"));
        f.state.url_telechargement_actuelle.set(QStringLiteral("https://127.0.0.1:1/earlier.zip"));
        f.check();
        QCOMPARE(f.state.url_telechargement_actuelle.get(),
                 std::optional<QString>(QStringLiteral("https://127.0.0.1:1/earlier.zip")));
    }

    // A check that ends while an install is booked or under way leaves that install's target,
    // status and button alone ("JOUER" shown during a rollback's download, a click on which
    // started the game mid-download); the record is still stored.
    void install_under_way_keeps_its_window_data() {
        QTest::addColumn<bool>("booked");
        QTest::addColumn<int>("state");
        QTest::newRow("booked, its worker not yet running") << true << int(DownloadState::Idle);
        QTest::newRow("downloading") << false << int(DownloadState::Downloading);
        QTest::newRow("paused") << false << int(DownloadState::Paused);
        QTest::newRow("extracting") << false << int(DownloadState::Extracting);
    }
    void install_under_way_keeps_its_window() {
        QFETCH(bool, booked);
        QFETCH(int, state);
        serve_record(serve_bytes(record()));
        CheckFixture f = fixture(true, QStringLiteral("1.0.1"));
        const QString older = QStringLiteral("https://127.0.0.1:1/rollback.zip");
        f.state.url_telechargement_actuelle.set(older);
        f.state.version_cible.set(QStringLiteral("1.0.0"));
        if (booked) {
            QVERIFY(f.turns.book(f.state.download_target()));
        }
        f.state.etat_telechargement = static_cast<DownloadState>(state);
        f.check();
        QCOMPARE(f.emissions.all(),
                 QStringList(
                     {QStringLiteral("patch|--- PATCH NOTES 1.0.1 ---\n\n- brume\n- lanternes")}));
        QCOMPARE(f.state.url_telechargement_actuelle.get(), std::optional<QString>(older));
        QCOMPARE(f.state.version_cible.get(), std::optional<QString>(QStringLiteral("1.0.0")));
        QCOMPARE(f.state.version_distante.get(), std::optional<QString>(QStringLiteral("1.0.1")));
    }

    void rollback_tooltip_data() {
        QTest::addColumn<QByteArray>("custom_texts");
        QTest::addColumn<QString>("version_locale");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("built-in texts, available") << QByteArray("{}") << "1.0.1"
                                                   << "Restaurer une ancienne version";
        QTest::newRow("built-in texts, not available") << QByteArray("{}") << "1.0.0"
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
        CheckFixture f = fixture(true, version_locale, custom_texts);
        const UpdateCheckOutcome outcome = f.check();
        QVERIFY(outcome.rollback.has_value());
        QCOMPARE(outcome.rollback->tooltip, tooltip);
    }

    void failure_paths_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("version_locale");
        QTest::addColumn<QStringList>("emitted");

        const QStringList offline = {"status|Mode hors-ligne actif. Version locale prête.",
                                     "button|JOUER HORS-LIGNE|#F39C12|on"};
        const QStringList unreadable = {
            "status|Le serveur a envoyé une réponse illisible. Réessayez plus tard.",
            "button|HORS-LIGNE|#555|off"};
        QTest::newRow("404 with a recorded version: offline play")
            << 404 << QByteArray("missing") << true << "1.0.0" << offline;
        QTest::newRow("500 with a recorded version: offline play")
            << 500 << QByteArray("broken") << true << "1.0.0" << offline;
        QTest::newRow("not JSON, installed without a version: no play")
            << 200 << QByteArray("<html>") << true << "0.0.0" << unreadable;
        QTest::newRow("not an object, not installed: no play")
            << 200 << QByteArray("[1, 2]") << false << "1.0.0" << unreadable;
    }
    void failure_paths() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, installed);
        QFETCH(QString, version_locale);
        QFETCH(QStringList, emitted);

        serve_record(status == 200 ? serve_bytes(body) : serve_status(status, body));
        CheckFixture f = fixture(installed, version_locale);
        const UpdateCheckOutcome outcome = f.check();
        QCOMPARE(f.emissions.all(), emitted);
        QVERIFY(f.test_env.log().contains(QStringLiteral("Erreur vérification MAJ: ")));
        // A failed check leaves the server data, the target and the rollback as they were.
        QVERIFY(!outcome.rollback);
        QCOMPARE(f.state.version_distante.get(), std::nullopt);
        QCOMPARE(f.state.url_telechargement_actuelle.get(), std::nullopt);
        QCOMPARE(f.state.version_cible.get(), std::nullopt);
    }

    // A record nested beyond any use, or with members beyond any use, takes the failure path:
    // it never reaches a recursive walk that would overflow the worker's stack, nor a
    // member-by-member insertion that costs quadratic time.
    void hostile_record_takes_the_failure_path_data() {
        QTest::addColumn<QByteArray>("body");
        constexpr int kDeep = 100000;
        QTest::newRow("nested 100,000 deep")
            << "{\"version\": " + QByteArray(kDeep, '[') + QByteArray(kDeep, ']') + "}";
        QByteArray many = "{";
        for (int i = 0; i < 20000; ++i) {
            many += "\"k" + QByteArray::number(i) + "\": 0, ";
        }
        QTest::newRow("20,000 members") << many + "\"version\": \"1.0.1\"}";
    }
    void hostile_record_takes_the_failure_path() {
        QFETCH(QByteArray, body);
        serve_record(serve_bytes(body));
        CheckFixture f = fixture(false, QStringLiteral("0.0.0"));
        const UpdateCheckOutcome outcome = f.check();
        QCOMPARE(f.emissions.all(),
                 (QStringList{"status|Le serveur a envoyé une réponse illisible. Réessayez plus "
                              "tard.",
                              "button|HORS-LIGNE|#555|off"}));
        QVERIFY(!outcome.record);
        QVERIFY(f.test_env.log().contains(QStringLiteral("Erreur vérification MAJ: ")));
    }

    void unreachable_server_fails_the_same_way() {
        // Nothing listens on that port.
        CheckFixture f(QStringLiteral("https://127.0.0.1:9"), server_->ca_file(), true,
                       QStringLiteral("1.0.0"));
        f.check();
        QCOMPARE(f.emissions.all(),
                 (QStringList{"status|Mode hors-ligne actif. Version locale prête.",
                              "button|JOUER HORS-LIGNE|#F39C12|on"}));
    }

    // Offline for good, and why: the launcher's bundle of certificates is missing.
    void missing_bundle_is_told() {
        serve_record(serve_bytes(record()));
        QTemporaryDir dir;
        CheckFixture f(server_->url(QString()), dir.filePath(QStringLiteral("cacert.pem")), true,
                       QStringLiteral("1.0.0"));
        f.check();
        QCOMPARE(f.emissions.all(),
                 (QStringList{"status|Fichier de certificats absent ou vide : réinstallez le "
                              "launcher.",
                              "button|JOUER HORS-LIGNE|#F39C12|on"}));
    }

    // What the status says of each failure, with the game not installed (or installed and
    // playable offline), and what the tooltip's detail adds: the status tells what happened
    // and what to do, the detail the reason, libcurl's words and the address.
    void failure_statuses_say_what_to_do_data() {
        QTest::addColumn<QString>("server");  // "served", "refused" or "unknown"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("version_locale");  // "-": not installed
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("detail");  // lines the detail holds, in this order

        const QString not_found =
            QStringLiteral("Le serveur ne trouve pas le fichier. Réessayez plus tard.");
        const QString down = QStringLiteral("Le serveur est hors service. Réessayez plus tard.");
        QTest::newRow("404") << "served" << 404 << QByteArray() << "fr"
                             << "-" << not_found
                             << QStringList{"Réponse HTTP 404", "/maj/version.json"};
        QTest::newRow("410") << "served" << 410 << QByteArray() << "fr"
                             << "-" << not_found << QStringList{"Réponse HTTP 410"};
        QTest::newRow("403") << "served" << 403 << QByteArray() << "fr"
                             << "-"
                             << "Le serveur refuse la demande. Réessayez plus tard."
                             << QStringList{"Réponse HTTP 403"};
        QTest::newRow("500") << "served" << 500 << QByteArray() << "fr"
                             << "-" << down << QStringList{"Réponse HTTP 500"};
        QTest::newRow("404 in English") << "served" << 404 << QByteArray() << "en"
                                        << "-"
                                        << "The server cannot find the file. Try again later."
                                        << QStringList{"HTTP answer 404", "/maj/version.json"};
        QTest::newRow("garbage") << "served" << 200 << QByteArray("<html>portail</html>") << "fr"
                                 << "-"
                                 << "Le serveur a envoyé une réponse illisible. Réessayez plus "
                                    "tard."
                                 << QStringList{"Réponse illisible : ", "/maj/version.json"};
        QTest::newRow("refused port")
            << "refused" << 0 << QByteArray() << "fr"
            << "-"
            << "Le serveur est injoignable. Réessayez plus tard."
            << QStringList{"Serveur injoignable", "curl 7 : ", "https://127.0.0.1:9/"};
        QTest::newRow("name not resolved") << "unknown" << 0 << QByteArray() << "fr"
                                           << "-"
                                           << "Aucune connexion internet détectée."
                                           << QStringList{"Serveur introuvable", "curl 6 : "};
        QTest::newRow("500, playable offline") << "served" << 500 << QByteArray() << "fr"
                                               << "1.0.0"
                                               << "Mode hors-ligne actif. Version locale prête."
                                               << QStringList{down, "Réponse HTTP 500"};
    }
    void failure_statuses_say_what_to_do() {
        QFETCH(QString, server);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, lang);
        QFETCH(QString, version_locale);
        QFETCH(QString, shown);
        QFETCH(QStringList, detail);

        serve_record(status == 200 ? serve_bytes(body) : serve_status(status));
        const QString address = server == QStringLiteral("served")    ? server_->url(QString())
                                : server == QStringLiteral("refused") ? "https://127.0.0.1:9"
                                                                      : "https://kalimor.invalid";
        const bool installed = version_locale != QStringLiteral("-");
        CheckFixture f(address, server_->ca_file(), installed,
                       installed ? version_locale : QStringLiteral("0.0.0"));
        f.state.lang_code.set(lang);
        f.state.set_texts(build_dictionary(lang, Json::object()));
        QSignalSpy details(&f.signals, &WorkerSignals::status_detail_updated);
        f.check();

        QCOMPARE(f.emissions.first(1), QStringList{QStringLiteral("status|") + shown});
        QCOMPARE(details.size(), 1);
        const QString text = details.at(0).at(0).toString();
        qsizetype at = 0;
        for (const QString& line : detail) {
            at = text.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + QStringLiteral(" not in: ") + text));
        }
        // The detail stays off the status line, and goes to the log.
        QVERIFY(!shown.contains(detail.first()));
        // Offline play puts the advice first; the log has the reason first.
        QVERIFY(f.test_env.log().contains(QStringLiteral("Détail de l'échec : ") +
                                          detail.at(installed ? 1 : 0)));
    }

    // A server that stops sending is given up after 5 s without data, well before this one
    // would end its answer itself; the check then takes its failure path.
    void stalled_server_is_given_up_after_five_seconds() {
        serve_record(serve_stall("{\"version\"", 100, std::chrono::seconds(9)));
        CheckFixture f = fixture(true, QStringLiteral("1.0.0"));
        QElapsedTimer elapsed;
        elapsed.start();
        f.check();
        QVERIFY2(elapsed.elapsed() >= 4500 && elapsed.elapsed() < 8500,
                 QByteArray::number(elapsed.elapsed()).constData());
        QCOMPARE(f.emissions.all(),
                 (QStringList{"status|Mode hors-ligne actif. Version locale prête.",
                              "button|JOUER HORS-LIGNE|#F39C12|on"}));
    }

    void newer_launcher_stops_the_check() {
        serve_record(serve_bytes(record("0.0.10")));
        CheckFixture f = fixture(true, QStringLiteral("1.0.0"));
        const UpdateCheckOutcome outcome = f.check();
        QCOMPARE(f.emissions.all(), (QStringList{"status|Mise à jour du launcher...",
                                                 "button|TÉLÉCHARGEMENT...|#E67E22|off"}));
        QCOMPARE(outcome.launcher_url,
                 std::optional<QString>(QStringLiteral("https://127.0.0.1:1/launcher.exe")));
        QVERIFY(f.test_env.log().contains(
            QStringLiteral("Mise à jour du launcher requise : 0.0.9 -> 0.0.10")));
        QVERIFY(!outcome.rollback);
        QCOMPARE(f.state.version_distante.get(), std::nullopt);
        QCOMPARE(f.state.url_telechargement_actuelle.get(), std::nullopt);
        QCOMPARE(outcome.launcher_signature, std::nullopt);
    }

    // The launcher's own version is the build's: 0.0.10 is no news to a 0.1.0 launcher, and
    // the record's signature goes with the address.
    void launcher_version_is_the_builds() {
        QByteArray announced = record("0.0.10");
        Json with_signature = Json::parse(announced.toStdString());
        with_signature["signature_launcher"] = "c2lnbmF0dXJl";
        serve_record(serve_bytes(QByteArray::fromStdString(with_signature.dump())));
        for (const char* own : {"0.1.0", "0.0.9"}) {
            CheckFixture f = fixture(true, QStringLiteral("1.0.1"));
            f.test_env.env.version_launcher = QString::fromLatin1(own);
            const UpdateCheckOutcome outcome = f.check();
            const bool newer = QByteArray(own) == "0.0.9";
            QCOMPARE(outcome.launcher_url.has_value(), newer);
            QCOMPARE(outcome.launcher_signature,
                     newer ? std::optional<QString>(QStringLiteral("c2lnbmF0dXJl")) : std::nullopt);
            QCOMPARE(f.state.version_distante.get().has_value(), !newer);
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
