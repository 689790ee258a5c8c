// The repair run against the local HTTPS server and a real game folder, with no window: the
// manifest fetched past any cache, the first damage recording "0.0.0", the failure path for
// answers of 400 or more and for members that are refused, and the progress bar.
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "core/guarded.h"
#include "core/worker_signals.h"
#include "state/launcher_state.h"
#include "support/https_test_server.h"
#include "support/test_environment.h"
#include "support/worker_emissions.h"
#include "update/file_digest.h"
#include "update/https_client.h"
#include "update/manifest.h"
#include "update/manifest_download.h"
#include "update/repair_run.h"

using End = RepairRun::End;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const QString kChecking = QStringLiteral("status|Vérification...");
const char* const kFailure = "[ERROR] - Erreur pendant réparation: ";
const char* const kDamaged = "[WARNING] - Fichiers corrompus détectés. Forçage de la mise à jour.";

// A launcher's shared state on a temporary game folder, its server a local one serving the
// manifest built from the files written with add().
class RepairFixture {
public:
    RepairFixture() {
        test_env.env.ca_bundle = server.ca_file();
        state.dossier_jeu.set(game());
        state.set_texts(build_dictionary(QStringLiteral("fr"), Json::object()));
    }

    HttpsTestServer server;
    TestEnvironment test_env{server.url(QString())};
    LauncherState state;
    WorkerSignals signals;
    WorkerEmissions emissions{&signals};
    Guarded<QStringList> recorded;
    Json manifest = Json::object();

    QString game(const QString& rel = {}) const {
        return test_env.root() + QStringLiteral("/game") + (rel.isEmpty() ? rel : '/' + rel);
    }

    // A game file and its manifest member (its digest as listed).
    void add(const char* name, const QByteArray& bytes) {
        const QString path = TestEnvironment::write(game(QString::fromUtf8(name)), bytes);
        manifest[name] = sha256_file(path).toStdString();
    }
    void add_large(const char* name, qint64 size, char fill) { add(name, QByteArray(size, fill)); }
    void serve_manifest() {
        server.on_get("/maj/manifest.json",
                      test_answers::serve_bytes(QByteArray::fromStdString(manifest.dump(4))));
    }

    End run() {
        RepairRun repair(test_env.env, state, signals, [this](const QString& version) {
            recorded.set(recorded.get() << version);
        });
        const End end = repair.run();
        verdict = repair.verdict();
        closing = repair.closing_status();
        return end;
    }
    std::optional<GameFilesVerdict> verdict;
    std::optional<QString> closing;
};

}  // namespace

class TestRepairRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { https_global_init(); }

    // Every listed file matches: nothing recorded; the progress shows the bytes checked and
    // is emptied at the end; the manifest is asked for past any cache.
    void every_file_matches() {
        RepairFixture f;
        f.add_large("data/textures.pak", 8 * kMiB, 't');
        f.add("Game.exe", "game");
        f.add("data/monde.txt", "monde");
        TestEnvironment::write(f.game(QStringLiteral("notes.txt")), "not listed");
        qint64 asked_at = 0;
        const QByteArray body = QByteArray::fromStdString(f.manifest.dump(4));
        f.server.on_get("/maj/manifest.json", [&](const httplib::Request& request,
                                                  httplib::Response& response) {
            asked_at = QByteArray::fromStdString(request.get_param_value("t")).toLongLong();
            response.set_content(body.toStdString(), "application/json");
        });
        QSignalSpy fractions(&f.signals, &WorkerSignals::progress_val_updated);
        QSignalSpy texts(&f.signals, &WorkerSignals::progress_text_updated);
        const qint64 before = QDateTime::currentSecsSinceEpoch();

        QCOMPARE(f.run(), End::Intact);
        QCOMPARE(f.closing, std::optional<QString>(QStringLiteral("Aucun fichier endommagé.")));
        QVERIFY(asked_at >= before && asked_at <= QDateTime::currentSecsSinceEpoch());
        QCOMPARE(f.recorded.get(), QStringList());
        QCOMPARE(f.emissions.all(), QStringList({kChecking}));
        QCOMPARE(f.verdict->kind, GameFilesVerdict::Kind::Intact);
        QCOMPARE(f.verdict->digests_started, 3);
        QVERIFY(fractions.size() >= 2);
        QCOMPARE(fractions.at(fractions.size() - 2).first().toDouble(), 1.0);
        QCOMPARE(texts.at(texts.size() - 2).first().toString(), QStringLiteral("100%"));
        QCOMPARE(texts.at(texts.size() - 2).at(1).toString(), QString());
        QCOMPARE(fractions.last().first().toDouble(), 0.0);
        QCOMPARE(texts.last().first().toString(), QString());
        const QString log = f.test_env.log();
        QVERIFY(log.contains(QStringLiteral("[INFO] - Lancement de la réparation...")));
        QVERIFY(!log.contains(QString::fromUtf8(kDamaged)));
    }

    // The first listed file missing: damaged, "0.0.0" recorded, no digest computed.
    void first_file_missing() {
        RepairFixture f;
        f.manifest["Game.exe"] = std::string(64, 'a');
        f.add_large("data/textures.pak", 4 * kMiB, 't');
        f.serve_manifest();
        QCOMPARE(f.run(), End::Damaged);
        QCOMPARE(f.recorded.get(), QStringList({"0.0.0"}));
        QCOMPARE(f.verdict->kind, GameFilesVerdict::Kind::Missing);
        QCOMPARE(f.verdict->member, QStringLiteral("Game.exe"));
        QCOMPARE(f.verdict->digests_started, 0);
        QCOMPARE(f.closing, std::nullopt);
        QVERIFY(f.test_env.log().contains(QString::fromUtf8(kDamaged)));
        QVERIFY(f.test_env.log().contains(QStringLiteral("Fichier manquant : Game.exe")));
    }

    // A later file differs while earlier files are large: that one is the damage.
    void later_file_differs() {
        RepairFixture f;
        f.add_large("data/a.pak", 6 * kMiB, 'a');
        f.add_large("data/b.pak", 6 * kMiB, 'b');
        f.add("data/monde.txt", "monde");
        f.add("data/c.txt", "c");
        f.add("data/d.txt", "d");
        TestEnvironment::write(f.game(QStringLiteral("data/c.txt")), "changed");
        TestEnvironment::write(f.game(QStringLiteral("data/d.txt")), "changed too");
        f.serve_manifest();
        QCOMPARE(f.run(), End::Damaged);
        QCOMPARE(f.verdict->kind, GameFilesVerdict::Kind::Differs);
        QCOMPARE(f.verdict->member, QStringLiteral("data/c.txt"));
        QCOMPARE(f.recorded.get(), QStringList({"0.0.0"}));
    }

    // A digest in upper case never matches.
    void upper_case_digest_differs() {
        RepairFixture f;
        f.add("Game.exe", "game");
        f.manifest["Game.exe"] = QString::fromStdString(f.manifest["Game.exe"].get<std::string>())
                                     .toUpper()
                                     .toStdString();
        f.serve_manifest();
        QCOMPARE(f.run(), End::Damaged);
        QCOMPARE(f.verdict->kind, GameFilesVerdict::Kind::Differs);
    }

    void empty_manifest_finds_nothing() {
        RepairFixture f;
        f.serve_manifest();
        QCOMPARE(f.run(), End::Intact);
        QCOMPARE(f.recorded.get(), QStringList());
    }

    // A status of 400 or more fails the repair whatever its body; so does a body that is not
    // a JSON object, a manifest whose digest is not the one the record announced, and no
    // server at all. The reason is logged, and told by the status the repair ends with, in the
    // window's language.
    void answers_that_fail_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("announced");  // the record's hash_manifest, if any
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        const QString other = QString::fromLatin1(
            QCryptographicHash::hash("another manifest", QCryptographicHash::Sha256).toHex());
        QTest::newRow("404 html") << 404 << QByteArray("<html><h1>Not Found</h1></html>")
                                  << QString() << "fr"
                                  << "Réponse HTTP 404"
                                  << "Échec de la réparation : Réponse HTTP 404 (";
        QTest::newRow("404 {}") << 404 << QByteArray("{}") << QString() << "fr"
                                << "Réponse HTTP 404"
                                << "Échec de la réparation : Réponse HTTP 404 (";
        QTest::newRow("500 error") << 500 << QByteArray(R"({"error": "boom"})") << QString() << "fr"
                                   << "Réponse HTTP 500"
                                   << "Échec de la réparation : Réponse HTTP 500 (";
        QTest::newRow("500 english") << 500 << QByteArray() << QString() << "en"
                                     << "Réponse HTTP 500"
                                     << "Repair failed: HTTP answer 500 (";
        QTest::newRow("403 manifest")
            << 403 << QByteArray(R"({"Game.exe": "x"})") << QString() << "fr"
            << "Réponse HTTP 403"
            << "Échec de la réparation : Réponse HTTP 403 (";
        QTest::newRow("200 html") << 200 << QByteArray("<html></html>") << QString() << "fr"
                                  << "Manifeste du serveur illisible"
                                  << "Échec de la réparation : Manifeste du serveur illisible";
        QTest::newRow("200 array") << 200 << QByteArray("[]") << QString() << "fr"
                                   << "Manifeste du serveur illisible"
                                   << "Échec de la réparation : Manifeste du serveur illisible";
        QTest::newRow("200 garbage english")
            << 200 << QByteArray("\x01{garbage") << QString() << "en"
            << "Manifeste du serveur illisible"
            << "Repair failed: Server manifest unreadable";
        QTest::newRow("another release")
            << 200 << QByteArray(R"({"Game.exe": "x"})") << other << "fr"
            << "Manifeste d'une autre version que celle annoncée"
            << "Échec de la réparation : Manifeste d'une autre version que celle annoncée";
        QTest::newRow("another release english")
            << 200 << QByteArray(R"({"Game.exe": "x"})") << other << "en"
            << "Manifeste d'une autre version que celle annoncée"
            << "Repair failed: Manifest of another version than the one announced";
        // Its digest is judged before its reading: the release, not the document, is named.
        QTest::newRow("another release unreadable too")
            << 200 << QByteArray("<html></html>") << other << "fr"
            << "Manifeste d'une autre version que celle annoncée"
            << "Échec de la réparation : Manifeste d'une autre version que celle annoncée";
        QTest::newRow("no server") << 0 << QByteArray() << QString() << "fr"
                                   << ""
                                   << "Échec de la réparation : ";
    }
    void answers_that_fail() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, announced);
        QFETCH(QString, lang);
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        RepairFixture f;
        f.state.set_texts(build_dictionary(lang, Json::object()));
        f.add("Game.exe", "game");
        if (!announced.isEmpty()) f.state.hash_manifest.set(announced);
        if (status == 0) {
            f.test_env.env.url_manifest = QStringLiteral("https://127.0.0.1:9/maj/manifest.json");
        } else {
            f.server.on_get("/maj/manifest.json", test_answers::serve_status(status, body));
        }
        QCOMPARE(f.run(), End::Failed);
        QCOMPARE(f.recorded.get(), QStringList());
        QCOMPARE(f.emissions.all(), QStringList({kChecking}));
        const QString log = f.test_env.log();
        QVERIFY2(log.contains(QString::fromUtf8(kFailure)), qPrintable(log));
        QVERIFY2(log.section(QString::fromUtf8(kFailure), 1).contains(reason), qPrintable(log));
        QVERIFY(f.closing.has_value());
        QVERIFY2(f.closing->startsWith(shown), qPrintable(*f.closing));
    }

    // The manifest is read as it comes, to its last member, far past what the reading holds at
    // once: a name repeated at its end is found.
    void manifest_read_to_its_end() {
        QByteArray repeated = "{";
        for (int i = 0; i < 8000; ++i) {
            repeated += "\"data/file" + QByteArray::number(i) + ".bin\": \"" + QByteArray(64, 'a') +
                        "\",\n";
        }
        QVERIFY(repeated.size() > 2 * ManifestStream::kManifestAhead);
        RepairFixture f;
        f.add("Game.exe", "game");
        f.server.on_get("/maj/manifest.json",
                        test_answers::serve_bytes(repeated + "\"data/file7.bin\": \"\"}"));
        QCOMPARE(f.run(), End::Failed);
        QVERIFY2(f.test_env.log().contains(
                     "Manifeste du serveur illisible : manifeste invalide : data/file7.bin est "
                     "listé deux fois"),
                 qPrintable(f.test_env.log()));
    }

    // The files are digested while the manifest comes; one that turns out refused at its end
    // (cut short, a name repeated) or of another release fails the repair, even where a file
    // before it was found damaged: nothing is claimed from a manifest that is not trusted.
    void manifest_refused_after_files_were_digested_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("announced");  // the record announces another manifest
        QTest::addColumn<bool>("damaged");    // a file before the tail differs
        QTest::addColumn<QString>("reason");
        for (const bool damaged : {false, true}) {
            const char* const which = damaged ? " after a damage" : "";
            QTest::addRow("cut short%s", which) << QByteArray("\"data/last.bin\": \"") << false
                                                << damaged << "Manifeste du serveur illisible";
            QTest::addRow("repeated%s", which)
                << QByteArray("\"data/file0.bin\": \"\"}") << false << damaged << "listé deux fois";
            QTest::addRow("another release%s", which)
                << QByteArray("\"data/last.bin\": \"\"}") << true << damaged
                << "Manifeste d'une autre version que celle annoncée";
        }
    }
    void manifest_refused_after_files_were_digested() {
        QFETCH(QByteArray, tail);
        QFETCH(bool, announced);
        QFETCH(bool, damaged);
        QFETCH(QString, reason);
        RepairFixture f;
        for (int i = 0; i < 130; ++i) {
            f.add(("data/file" + std::to_string(i) + ".bin").c_str(), QByteArray::number(i));
        }
        if (damaged) TestEnvironment::write(f.game(QStringLiteral("data/file0.bin")), "other");
        // Far past what the reading holds at once: the first members are handed over long
        // before the tail comes.
        QByteArray body = QByteArray::fromStdString(f.manifest.dump(4));
        body.chop(body.size() - body.lastIndexOf('}'));
        body += ",\n" + QByteArray(3 * ManifestStream::kManifestAhead, ' ') + tail;
        f.server.on_get("/maj/manifest.json", test_answers::serve_bytes(body));
        if (announced) {
            f.state.hash_manifest.set(QString::fromLatin1(
                QCryptographicHash::hash("another manifest", QCryptographicHash::Sha256).toHex()));
        }
        QCOMPARE(f.run(), End::Failed);
        QCOMPARE(f.verdict, std::nullopt);
        QCOMPARE(f.recorded.get(), QStringList());
        const QString log = f.test_env.log();
        QVERIFY2(log.contains(QString::fromUtf8(kFailure)) && log.contains(reason),
                 qPrintable(log));
        QVERIFY(!log.contains(QString::fromUtf8(kDamaged)));
    }

    // What the files' check throws while the manifest comes (no thread for its digests) is
    // told as it is, not as a manifest found unreadable.
    void a_failure_of_the_check_is_not_the_manifest_s() {
        RepairFixture f;
        f.add("Game.exe", "game");
        f.serve_manifest();
        const char* const reason = "aucun fil d'exécution pour les empreintes";
        try {
            fetch_manifest(f.test_env.env, std::nullopt,
                           [reason](const ManifestMember&, const Manifest&) {
                               throw std::runtime_error(reason);
                           });
            QFAIL("the reading went on");
        } catch (const std::runtime_error& failure) {
            QVERIFY(dynamic_cast<const ReasonedFailure*>(&failure) == nullptr);
            QCOMPARE(QString::fromUtf8(failure.what()), QString::fromUtf8(reason));
        }
    }

    // Members that name something outside the game folder or a device fail the repair in
    // their turn; nothing outside the folder is opened.
    void refused_members_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("reason");
        QTest::newRow("parent") << "../outside/secret.txt"
                                << "remonte";
        QTest::newRow("backslash parent") << "..\\outside\\secret.txt"
                                          << "remonte";
        QTest::newRow("deep parent") << "data/../../outside/secret.txt"
                                     << "remonte";
        QTest::newRow("absolute") << "%1/outside/secret.txt"
                                  << "absolu";
        QTest::newRow("drive letter") << "C:\\outside\\secret.txt"
                                      << "lecteur";
        QTest::newRow("drive letter slash") << "C:/outside/secret.txt"
                                            << "lecteur";
        QTest::newRow("device") << "NUL"
                                << "périphérique";
    }
    void refused_members() {
        QFETCH(QString, member);
        QFETCH(QString, reason);
        RepairFixture f;
        f.add("Game.exe", "game");
        TestEnvironment::write(f.test_env.root() + QStringLiteral("/outside/secret.txt"), "x");
        const QString name =
            member.contains(QStringLiteral("%1")) ? member.arg(f.test_env.root()) : member;
        f.manifest[name.toStdString()] = std::string(64, '0');
        f.add("data/after.txt", "after");
        f.serve_manifest();
        QCOMPARE(f.run(), End::Failed);
        QCOMPARE(f.recorded.get(), QStringList());
        const QString log = f.test_env.log();
        QVERIFY2(log.section(QString::fromUtf8(kFailure), 1).contains(reason), qPrintable(log));
    }

    // A folder, a FIFO or a link in a file's place, or a link on the way: damage that the heal
    // after the update mends, found without opening anything there (the link leads to a file
    // with the listed digest, the FIFO has no writer).
    void no_file_in_a_files_place_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("what");
        QTest::newRow("folder") << "data/monde.txt"
                                << "folder";
        QTest::newRow("folder backslash") << "data\\monde.txt"
                                          << "folder";
        QTest::newRow("fifo") << "data/monde.txt"
                              << "fifo";
        QTest::newRow("link") << "data/monde.txt"
                              << "link";
        QTest::newRow("link on the way") << "data/monde.txt"
                                         << "linked folder";
    }
    void no_file_in_a_files_place() {
        QFETCH(QString, member);
        QFETCH(QString, what);
        RepairFixture f;
        f.add("Game.exe", "game");
        f.add("data/monde.txt", "monde");
        f.add("data/after.txt", "after");
        const QString outside = f.test_env.root() + QStringLiteral("/outside");
        TestEnvironment::write(outside + QStringLiteral("/monde.txt"), "monde");
        TestEnvironment::write(outside + QStringLiteral("/after.txt"), "after");
        const QString place = f.game(QStringLiteral("data/monde.txt"));
        QVERIFY(QFile::remove(place));
        if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(place + QStringLiteral("/inside")));
        } else if (what == QLatin1String("fifo")) {
            QCOMPARE(mkfifo(QFile::encodeName(place).constData(), 0600), 0);
        } else if (what == QLatin1String("link")) {
            QVERIFY(QFile::link(outside + QStringLiteral("/monde.txt"), place));
        } else {
            QVERIFY(QDir(f.game(QStringLiteral("data"))).removeRecursively());
            QVERIFY(QFile::link(outside, f.game(QStringLiteral("data"))));
        }
        if (member != QLatin1String("data/monde.txt")) {
            f.manifest[member.toStdString()] = f.manifest["data/monde.txt"];
            f.manifest.erase("data/monde.txt");
        }
        f.serve_manifest();
        QCOMPARE(f.run(), End::Damaged);
        QCOMPARE(f.recorded.get(), QStringList({"0.0.0"}));
        QCOMPARE(f.verdict->kind, GameFilesVerdict::Kind::NotAFile);
        QCOMPARE(f.closing, std::nullopt);
        QVERIFY(f.test_env.log().contains(
            QStringLiteral("Autre chose qu'un fichier à la place de : ") + member));
    }

    // The same members after a damage: the damage comes first in order, and is the answer.
    void damage_before_a_refused_member() {
        RepairFixture f;
        f.manifest["Game.exe"] = std::string(64, '0');
        TestEnvironment::write(f.game(QStringLiteral("Game.exe")), "game");
        f.manifest["../outside/secret.txt"] = std::string(64, '0');
        f.serve_manifest();
        QCOMPARE(f.run(), End::Damaged);
        QCOMPARE(f.recorded.get(), QStringList({"0.0.0"}));
    }

    // A failure to record the version takes the failure path.
    void failure_to_record() {
        RepairFixture f;
        f.manifest["Game.exe"] = std::string(64, '0');
        f.serve_manifest();
        RepairRun repair(f.test_env.env, f.state, f.signals,
                         [](const QString&) { throw std::runtime_error("disque plein"); });
        QCOMPARE(repair.run(), End::Failed);
        QVERIFY(f.test_env.log().contains(QString::fromUtf8(kFailure) + "disque plein"));
    }
};

QTEST_GUILESS_MAIN(TestRepairRun)
#include "tst_repair_run.moc"
