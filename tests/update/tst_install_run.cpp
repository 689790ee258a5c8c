// The install run against the local HTTPS server, with no window: first install, pause and
// resume, one install at a time, cancel, failures and retries, and the rules that keep a
// partial archive to one source.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include "core/game_folder.h"
#include "core/guarded.h"
#include "core/worker_signals.h"
#include "served_archive.h"
#include "state/launcher_state.h"
#include "support/file_size_limit.h"
#include "support/https_test_server.h"
#include "support/local_launcher.h"
#include "support/test_environment.h"
#include "support/worker_emissions.h"
#include "update/https_client.h"
#include "update/install_run.h"
#include "update/install_turns.h"
#include "zip_fixture.h"

Q_DECLARE_METATYPE(ZipEntry)

using test_answers::ServeOptions;
using End = InstallRun::End;

namespace {

constexpr qint64 kChunk = 65536;
// Where gated answers hold the body until the test opens them.
constexpr qint64 kGate = 8 * kChunk;
constexpr int kWaitMs = 20000;

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString sha256_of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

ServeOptions tagged(test_answers::Ranges ranges, const char* etag) {
    ServeOptions options;
    options.ranges = ranges;
    options.etag = etag;
    return options;
}

// The shared state of a launcher in a temporary folder whose update server is a local one;
// installs run as the install worker runs them, reporting through `signals`.
class RunFixture : public LocalLauncher {
public:
    WorkerEmissions emissions{&signals};
    Guarded<QStringList> recorded;  // the versions the runs recorded
    InstallTurns turns;

    QString archive() const { return test_env.env.temp_dir + QStringLiteral("/maj_temp.zip"); }
    QString url(const char* path) const { return server.url(QString::fromUtf8(path)); }
    QString text(const char* key) const { return state.t()->get(QString::fromUtf8(key), {}); }

    // The download target: the archive at `path`, a base archive unless a digest is given.
    void target(const char* path, const char* version = "1.0.0", const QString& digest = {}) {
        state.url_telechargement_actuelle.set(url(path));
        state.version_cible.set(QString::fromUtf8(version));
        if (!digest.isEmpty()) {
            state._url_patch.set(url(path));
            state.hash_distant.set(digest);
        }
    }

    End run() {
        if (!turns.book(state.download_target())) {
            return End::Failed;  // one waits already, as a refused click
        }
        const InstallTurns::Turn turn(turns);
        return InstallRun(
                   test_env.env, state, signals, turn.target().value(),
                   [this](const QString& version) { recorded.set(recorded.get() << version); })
            .run();
    }
    // An install on a thread of its own, as the install worker runs it.
    std::future<End> start() {
        return std::async(std::launch::async, [this] { return run(); });
    }
    // Waits until the gated answer has sent everything up to the gate.
    bool until_gate(const ServedArchive& served) const {
        return QTest::qWaitFor(
            [&] { return served.gate_reached() && QFileInfo(archive()).size() == kGate; }, kWaitMs);
    }
    // Pauses the gated download as the pause dialog does; returns how the install ended.
    End pause_at_gate(ServedArchive& served, std::future<End>& install) {
        state.etat_telechargement = DownloadState::Paused;
        served.open();
        return install.get();
    }
};

}  // namespace

class TestInstallRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { https_global_init(); }

    void first_install() {
        ServedArchive served(game_release("v1"));
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        // A patch digest that matches nothing: only the patch address is checked.
        f.state._url_patch.set(QStringLiteral("https://127.0.0.1:1/patch.zip"));
        f.state.hash_distant.set(QString(64, QLatin1Char('0')));
        f.target("/base.zip");
        TestEnvironment::write(f.game(QStringLiteral("Saves/slot1.sav")), "mine");
        TestEnvironment::write(f.game(QStringLiteral("www/save/file1.rpgsave")), "mine");
        TestEnvironment::write(f.game(QStringLiteral("notes.txt")), "kept");
        QSignalSpy fractions(&f.signals, &WorkerSignals::progress_val_updated);

        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(f.emissions.all(),
                 QStringList({"button|PAUSE / STOP|#E67E22|on", "status|" + f.text("dl_data"),
                              "button|EXTRACTION...|#555|off", "status|" + f.text("dl_extract"),
                              "status|" + f.text("dl_install")}));
        QCOMPARE(f.state.etat_telechargement.load(), DownloadState::Idle);
        QCOMPARE(fractions.last().first().toDouble(), 1.0);
        QCOMPARE(f.recorded.get(), QStringList({"1.0.0"}));

        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v1\n"));
        QVERIFY(QFileInfo(f.game(QStringLiteral("Game.exe"))).isExecutable());
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v1"));
        QCOMPARE(read(f.game(QStringLiteral("Saves/slot1.sav"))), QByteArray("mine"));
        QCOMPARE(read(f.game(QStringLiteral("www/save/file1.rpgsave"))), QByteArray("mine"));
        QCOMPARE(read(f.game(QStringLiteral("notes.txt"))), QByteArray("kept"));
        QVERIFY(!QFileInfo::exists(f.archive()));
        QVERIFY(!QFileInfo::exists(f.archive() + QStringLiteral(".source")));
        QVERIFY(!QFileInfo::exists(f.test_env.env.dossier_temp));
        const QString log = f.test_env.log();
        for (const QString& line :
             {QStringLiteral("Démarrage téléchargement : ") + f.url("/base.zip"),
              QStringLiteral("Téléchargement du jeu de base : Vérification hash ignorée."),
              QStringLiteral("Extraction de 6 fichiers..."),
              QStringLiteral("Installation terminée avec succès.")}) {
            QVERIFY2(log.contains(line), qPrintable(line));
        }
    }

    // The player's limit holds the install's download, which says so in the log; without
    // one the log says nothing of it.
    void the_players_limit_holds_the_download_data() {
        QTest::addColumn<int>("limit");
        QTest::newRow("20 Mo/s") << 20;
        QTest::newRow("none") << 0;
    }
    void the_players_limit_holds_the_download() {
        QFETCH(int, limit);
        const QByteArray body = game_release("v1");
        ServedArchive served(body);
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        f.state.speed_limit = limit;
        QCOMPARE(f.run(), End::Installed);
        const QString log = f.test_env.log();
        const QString line = QStringLiteral("Débit limité : 20 Mo/s pendant ");
        const QString size =
            QStringLiteral(" s (%1 Mo)").arg(double(body.size()) / 1048576, 0, 'f', 2);
        QCOMPARE(log.contains(line), limit > 0);
        QCOMPARE(log.contains(size + kLogEol), limit > 0);
    }

    // A pause seen in front of a chunk keeps the part; the next install asks for the rest with
    // the validator and appends it, its first report continuing from what the file held. A
    // weak ETag is no validator for a range: the Last-Modified date serves, or nothing.
    void pause_then_resume_appends_data() {
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("last_modified");
        QTest::addColumn<QString>("if_range");
        const QByteArray date = "Tue, 01 Dec 2026 10:00:00 GMT";
        QTest::newRow("strong ETag") << QByteArray("\"v1\"") << date << "\"v1\"";
        QTest::newRow("weak ETag, a date") << QByteArray("W/\"v1\"") << date << QString(date);
        QTest::newRow("weak ETag alone") << QByteArray("W/\"v1\"") << QByteArray() << "";
        // Bytes that are no UTF-8 are allowed in a validator, and come back as they were sent.
        const QByteArray latin1 = "\"\xE9t\xE9\"";
        QTest::newRow("ETag not UTF-8") << latin1 << date << QString::fromUtf8(latin1);
    }
    void pause_then_resume_appends() {
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, last_modified);
        QFETCH(QString, if_range);
        const QByteArray body = game_release("v1");
        ServeOptions options;
        options.etag = etag;
        options.last_modified = last_modified;
        ServedArchive served(body, options, kGate);
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        std::future<End> install = f.start();
        QVERIFY(f.until_gate(served));
        QCOMPARE(f.pause_at_gate(served, install), End::Paused);
        QCOMPARE(f.emissions.all().mid(2),
                 QStringList({"status|" + f.text("dl_paused"), "button|REPRENDRE|#2980B9|on"}));
        QCOMPARE(QFileInfo(f.archive()).size(), kGate);
        QVERIFY(f.recorded.get().isEmpty());

        QSignalSpy fractions(&f.signals, &WorkerSignals::progress_val_updated);
        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(served.ranges(), QStringList({"", "bytes=524288-"}));
        QCOMPARE(served.if_ranges(), QStringList({"", if_range}));
        QVERIFY(!fractions.isEmpty());
        const double first = fractions.first().first().toDouble();
        QVERIFY2(first > double(kGate) / double(body.size()), qPrintable(QString::number(first)));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v1\n"));
    }

    // An install started while another runs waits for it to end instead of writing the same
    // archive beside it; a third is refused meanwhile.
    void second_install_waits_for_the_first() {
        ServedArchive served(game_release("v1"), {}, kGate);
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        std::future<End> first = f.start();
        QVERIFY(f.until_gate(served));
        std::future<End> second = f.start();
        QVERIFY(QTest::qWaitFor([&] { return f.turns.waiting() == 1; }, kWaitMs));
        QVERIFY(!f.turns.book());
        // As far as the second gets while the first runs: held back, or (were it not) at its
        // download.
        QVERIFY(QTest::qWaitFor(
            [&] { return f.turns.held_back() == 1 || f.server.request_count("/base.zip") > 1; },
            kWaitMs));
        QCOMPARE(f.server.request_count("/base.zip"), 1);
        QCOMPARE(QFileInfo(f.archive()).size(), kGate);

        served.open();
        QCOMPARE(first.get(), End::Installed);
        QCOMPARE(second.get(), End::Installed);
        QCOMPARE(served.ranges(), QStringList({"", ""}));
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v1"));
    }

    // A pause or a cancel acts while the server sends nothing too, not only at the next chunk:
    // here the answer holds back the rest of the body until the test opens it.
    void pause_acts_while_no_byte_arrives_data() {
        QTest::addColumn<DownloadState>("choice");
        QTest::addColumn<End>("end");
        QTest::newRow("pause") << DownloadState::Paused << End::Paused;
        QTest::newRow("cancel") << DownloadState::Idle << End::Cancelled;
    }
    void pause_acts_while_no_byte_arrives() {
        QFETCH(DownloadState, choice);
        QFETCH(End, end);
        ServedArchive served(game_release("v1"), {}, kGate);
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        std::future<End> install = f.start();
        QVERIFY(f.until_gate(served));
        f.state.etat_telechargement = choice;
        QVERIFY(QTest::qWaitFor(
            [&] { return install.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            kWaitMs));
        served.open();
        QCOMPARE(install.get(), end);
    }

    // A cancel seen in front of a chunk: the archive goes and the progress empties.
    void cancel_deletes_the_archive() {
        ServedArchive served(game_release("v1"), {}, kGate);
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        QSignalSpy fractions(&f.signals, &WorkerSignals::progress_val_updated);
        QSignalSpy texts(&f.signals, &WorkerSignals::progress_text_updated);
        std::future<End> install = f.start();
        QVERIFY(f.until_gate(served));
        f.state.etat_telechargement = DownloadState::Idle;
        served.open();
        QCOMPARE(install.get(), End::Cancelled);
        QCOMPARE(f.state.etat_telechargement.load(), DownloadState::Idle);
        QVERIFY(!QFileInfo::exists(f.archive()));
        QVERIFY(!QFileInfo::exists(f.archive() + QStringLiteral(".source")));
        QCOMPARE(fractions.last().first().toDouble(), 0.0);
        QCOMPARE(texts.last(), QVariantList({QString(), QString()}));
        QVERIFY(!QFileInfo::exists(f.game(QStringLiteral("Game.exe"))));
        QVERIFY(f.recorded.get().isEmpty());
    }

    // A patch whose digest differs (an upper-case digest included) is never installed and its
    // archive goes; the retry downloads it whole.
    void digest_mismatch_then_full_download_data() {
        QTest::addColumn<bool>("upper_case");
        QTest::newRow("other digest") << false;
        QTest::newRow("upper case") << true;
    }
    void digest_mismatch_then_full_download() {
        QFETCH(bool, upper_case);
        const QByteArray body = game_release("v2");
        ServedArchive served(body, tagged(test_answers::Ranges::Honoured, "\"p\""));
        const QString right = sha256_of(body);
        const QString given = upper_case ? right.toUpper() : QString(64, QLatin1Char('0'));
        RunFixture f;
        f.server.on_get("/patch.zip", served.handler());
        TestEnvironment::write(f.game(QStringLiteral("Game.exe")), "old game");
        f.target("/patch.zip", "1.1.0", given);

        QCOMPARE(f.run(), End::Failed);
        QCOMPARE(f.state.etat_telechargement.load(), DownloadState::Idle);
        const QStringList shown = f.emissions.all();
        QCOMPARE(shown.mid(shown.size() - 2),
                 QStringList(
                     {"status|" + f.state.t()->format("dl_err", "",
                                                      "Archive corrompue (hash SHA-256 différent)"),
                      "button|RÉESSAYER|#C0392B|on"}));
        QVERIFY(shown.contains("status|" + f.text("dl_verif")));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("old game"));
        QVERIFY(f.recorded.get().isEmpty());
        QVERIFY(!QFileInfo::exists(f.archive()));
        const QString log = f.test_env.log();
        QVERIFY(log.contains(
            QStringLiteral("ATTENTION: Hash mismatch! Attendu: %1 | Reçu: %2").arg(given, right)));
        QVERIFY(log.contains(QStringLiteral("Erreur Fatale durant l'installation: ")));

        f.state.hash_distant.set(right);
        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(served.ranges(), QStringList({"", ""}));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v2\n"));
        QCOMPARE(f.recorded.get(), QStringList({"1.1.0"}));
        QVERIFY(
            f.test_env.log().contains(QStringLiteral("Intégrité du patch validée avec succès.")));
    }

    // A patch downloaded whole whose install failed after the download (here no game folder
    // could be made) is not fetched again: the resume's 416 tells the kept size, and the
    // digest, read from the file, judges it.
    void whole_patch_is_not_fetched_again() {
        const QByteArray body = game_release("v2");
        ServedArchive served(body, tagged(test_answers::Ranges::Honoured, "\"p\""));
        RunFixture f;
        f.server.on_get("/patch.zip", served.handler());
        f.target("/patch.zip", "1.1.0", sha256_of(body));
        const QString folder = f.state.dossier_jeu.get();
        QVERIFY(QDir(folder).removeRecursively());
        TestEnvironment::write(folder, "a file where the game folder goes");

        QCOMPARE(f.run(), End::Failed);
        QCOMPARE(QFileInfo(f.archive()).size(), body.size());
        QVERIFY(QFile::remove(folder));
        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(served.ranges(), QStringList({"", "bytes=" + QString::number(body.size()) + "-"}));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v2\n"));
        QVERIFY(
            f.test_env.log().contains(QStringLiteral("Intégrité du patch validée avec succès.")));
    }

    // The patch digest is taken while the archive is written: on a resume the kept part is
    // hashed first, so a right digest passes and a wrong one fails, both in the usual order.
    void digest_of_a_resumed_patch_data() {
        QTest::addColumn<bool>("right");
        QTest::newRow("right digest") << true;
        QTest::newRow("wrong digest") << false;
    }
    void digest_of_a_resumed_patch() {
        QFETCH(bool, right);
        const QByteArray body = game_release("v2");
        ServedArchive served(body, tagged(test_answers::Ranges::Honoured, "\"p\""), kGate);
        const QString digest = sha256_of(body);
        const QString given = right ? digest : QString(64, QLatin1Char('1'));
        RunFixture f;
        f.server.on_get("/patch.zip", served.handler());
        f.target("/patch.zip", "1.1.0", given);
        std::future<End> install = f.start();
        QVERIFY(f.until_gate(served));
        QCOMPARE(f.pause_at_gate(served, install), End::Paused);

        QCOMPARE(f.run(), right ? End::Installed : End::Failed);
        QCOMPARE(served.ranges(), QStringList({"", "bytes=524288-"}));
        const QStringList shown = f.emissions.all();
        const qsizetype extracting = shown.indexOf("button|EXTRACTION...|#555|off");
        QVERIFY2(extracting > 0, qPrintable(shown.join('\n')));
        const QStringList after_download =
            right ? QStringList({"button|EXTRACTION...|#555|off", "status|" + f.text("dl_verif"),
                                 "status|" + f.text("dl_extract")})
                  : QStringList({"button|EXTRACTION...|#555|off", "status|" + f.text("dl_verif"),
                                 "status|" + f.state.t()->format(
                                                 "dl_err", "",
                                                 "Archive corrompue (hash SHA-256 différent)"),
                                 "button|RÉESSAYER|#C0392B|on"});
        QCOMPARE(shown.mid(extracting, after_download.size()), after_download);
        const QString log = f.test_env.log();
        const qsizetype begins =
            log.indexOf(QStringLiteral("Vérification de l'intégrité du patch (Hash SHA-256)..."));
        const qsizetype verdict =
            log.indexOf(right ? QStringLiteral("Intégrité du patch validée avec succès.")
                              : QStringLiteral("ATTENTION: Hash mismatch! Attendu: %1 | Reçu: %2")
                                    .arg(given, digest));
        QVERIFY(begins > 0);
        QVERIFY2(verdict > begins, qPrintable(log));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))),
                 right ? QByteArray("#!/bin/sh\necho v2\n") : QByteArray("<missing>"));
    }

    // An archive that installs no file, or a game without its executable, is no install:
    // nothing is recorded and the retry state shows.
    void archive_without_a_game_fails_data() {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no entry") << QList<ZipEntry>{} << "L'archive n'installe aucun fichier";
        QTest::newRow("folders only") << QList<ZipEntry>{{"Kalimor/", ""}, {"Kalimor/data/", ""}}
                                      << "L'archive n'installe aucun fichier";
        QTest::newRow("no executable")
            << QList<ZipEntry>{{"Kalimor/", ""}, {"Kalimor/data/monde.txt", "monde"}}
            << "L'exécutable du jeu manque après l'installation";
    }
    void archive_without_a_game_fails() {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.zip"));
        QByteArray archive("PK\x05\x06" + QByteArray(18, '\0'));  // libzip writes no empty one
        if (!entries.isEmpty()) {
            write_zip(path, entries);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            archive = file.readAll();
        }
        ServedArchive served(archive);
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        QCOMPARE(f.run(), End::Failed);
        QVERIFY(f.recorded.get().isEmpty());
        QCOMPARE(f.emissions.all().constLast(), QStringLiteral("button|RÉESSAYER|#C0392B|on"));
        QVERIFY2(f.test_env.log().contains(reason), qPrintable(f.test_env.log()));
    }

    // The bookings: a rollback confirmed while an install waits gives it its target; one
    // confirmed while a repair waits cannot (the caller says so); a booking whose worker
    // never started is given back, so that installs are not refused until a restart.
    void bookings() {
        InstallTurns turns;
        const InstallTarget update{QStringLiteral("https://h/patch.zip"), QStringLiteral("1.1.0"),
                                   std::nullopt};
        const InstallTarget rollback{QStringLiteral("https://h/older.zip"), QStringLiteral("0.9.0"),
                                     std::nullopt};
        QVERIFY(turns.book(update));
        QVERIFY(!turns.book(rollback));
        QVERIFY(turns.retarget(rollback));
        {
            const InstallTurns::Turn turn(turns);
            QCOMPARE(turn.target()->version, std::optional<QString>(QStringLiteral("0.9.0")));
            QVERIFY(!turns.retarget(update));  // nothing waits now
        }
        QVERIFY(turns.book());  // a repair
        QVERIFY(!turns.retarget(rollback));
        turns.cancel_booking();  // its worker could not start
        QCOMPARE(turns.waiting(), 0);
        QVERIFY(turns.book(update));
    }

    // An install keeps the target it was booked with: a check that sets another one while it
    // downloads (a rollback's download meeting a check started before it) changes neither the
    // archive it fetches, nor its digest check, nor the version it records.
    void target_is_fixed_at_booking() {
        const QByteArray body = game_release("v0");
        ServedArchive served(body, {}, kGate);
        RunFixture f;
        f.server.on_get("/older.zip", served.handler());
        f.target("/older.zip", "0.9.0");
        std::future<End> install = f.start();
        QVERIFY(f.until_gate(served));
        f.state.url_telechargement_actuelle.set(f.url("/patch.zip"));
        f.state.version_cible.set(QStringLiteral("1.0.0"));
        f.state._url_patch.set(f.url("/older.zip"));
        f.state.hash_distant.set(QString(64, QLatin1Char('0')));
        served.open();
        QCOMPARE(install.get(), End::Installed);
        QCOMPARE(f.recorded.get(), QStringList({"0.9.0"}));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v0\n"));
        QVERIFY(f.test_env.log().contains(
            QStringLiteral("Téléchargement du jeu de base : Vérification hash ignorée.")));
    }

#ifdef Q_OS_LINUX
    // A write that fails mid-download (the archive may grow no further) fails the install with
    // the reason, and the archive keeps a prefix of the body: the retry resumes from it.
    void failed_write_keeps_a_prefix_to_resume_from() {
        const QByteArray body = game_release("v1");
        ServedArchive served(body, tagged(test_answers::Ranges::Honoured, "\"v1\""));
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        End end{};
        {
            const FileSizeLimit limit(3 * kChunk + kChunk / 2);
            end = f.run();
        }
        QCOMPARE(end, End::Failed);
        QCOMPARE(f.emissions.all().constLast(), QStringLiteral("button|RÉESSAYER|#C0392B|on"));
        const QString failure = f.emissions.all().at(f.emissions.all().size() - 2);
        QVERIFY2(failure.startsWith("status|Erreur : ") && failure.endsWith("maj_temp.zip)"),
                 qPrintable(failure));
        const QByteArray kept = read(f.archive());
        QVERIFY(kept.size() > 0 && kept.size() <= 3 * kChunk + kChunk / 2);
        QVERIFY(kept == body.left(kept.size()));

        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(served.ranges(), QStringList({"", "bytes=" + QString::number(kept.size()) + "-"}));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v1\n"));
    }
#endif

    // A body cut short fails and keeps its part; the retry's range is ignored by the server
    // (200), so the archive is written again from its start.
    void ignored_range_rewrites_the_archive() {
        const QByteArray body = game_release("v1");
        RunFixture f;
        f.server.on_get("/base.zip",
                        test_answers::serve_cut_short(body.left(6 * kChunk), body.size()));
        f.target("/base.zip");
        QCOMPARE(f.run(), End::Failed);
        const qint64 kept = QFileInfo(f.archive()).size();
        QVERIFY(kept > 0);

        ServedArchive served(body, tagged(test_answers::Ranges::Ignored, "\"v1\""));
        f.server.on_get("/base.zip", served.handler());
        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(served.ranges(), QStringList({"bytes=" + QString::number(kept) + "-"}));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v1\n"));
    }

    // A partial archive belongs to one source: another address, or a file changed on the
    // server (its validator no longer matches), brings the archive back whole.
    void partial_archive_of_another_source_data() {
        QTest::addColumn<bool>("other_address");
        QTest::newRow("other address") << true;
        QTest::newRow("changed file") << false;
    }
    void partial_archive_of_another_source() {
        QFETCH(bool, other_address);
        ServedArchive first(game_release("v1"), tagged(test_answers::Ranges::Honoured, "\"v1\""),
                            kGate);
        ServedArchive second(game_release("v2"), tagged(test_answers::Ranges::Honoured, "\"v2\""));
        RunFixture f;
        f.server.on_get("/base.zip", first.handler());
        f.target("/base.zip");
        std::future<End> install = f.start();
        QVERIFY(f.until_gate(first));
        QCOMPARE(f.pause_at_gate(first, install), End::Paused);

        if (other_address) {
            f.server.on_get("/other.zip", second.handler());
            f.target("/other.zip");
        } else {
            f.server.on_get("/base.zip", second.handler());
        }
        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(second.ranges(),
                 other_address ? QStringList({""}) : QStringList({"bytes=524288-"}));
        QCOMPARE(second.if_ranges(), other_address ? QStringList({""}) : QStringList({"\"v1\""}));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v2\n"));
    }

#ifdef Q_OS_UNIX
    // Links planted at the fixed temporary names (the system's temporary folder may be shared)
    // are never followed: the install removes the link and works in a folder of its own.
    void links_at_the_temporary_names_are_not_followed_data() {
        QTest::addColumn<bool>("archive_link");
        QTest::newRow("extraction folder") << false;
        QTest::newRow("archive") << true;
    }
    void links_at_the_temporary_names_are_not_followed() {
        QFETCH(bool, archive_link);
        ServedArchive served(game_release("v1"));
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        const QString victim = f.test_env.root() + QStringLiteral("/victim");
        TestEnvironment::write(victim + QStringLiteral("/precious.txt"), "precious");
        const QString planted = archive_link ? f.archive() : f.test_env.env.dossier_temp;
        QVERIFY(
            QFile::link(archive_link ? victim + QStringLiteral("/precious.txt") : victim, planted));
        if (archive_link) {  // as if the link were a partial archive of this very address
            TestEnvironment::write(
                f.archive() + QStringLiteral(".source"),
                QByteArray::fromStdString(
                    Json{{"url", f.url("/base.zip").toStdString()}, {"validator", ""}}.dump()));
        }

        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(read(victim + QStringLiteral("/precious.txt")), QByteArray("precious"));
        QCOMPARE(tree_of(victim), QStringList({"precious.txt"}));
        QVERIFY(!QFileInfo(planted).isSymLink());
        QCOMPARE(read(f.game(QStringLiteral("www/index.html"))), QByteArray("v1"));
    }
#endif

    // A resume whose answer announces a size the kept part cannot be added to fails clearly.
    void impossible_announced_size_fails() {
        RunFixture f;
        f.target("/base.zip");
        TestEnvironment::write(f.archive(), QByteArray(kChunk, 'k'));
        TestEnvironment::write(
            f.archive() + QStringLiteral(".source"),
            QByteArray::fromStdString(Json{{"url", f.url("/base.zip").toStdString()}}.dump()));
        f.server.on_get("/base.zip", [](const httplib::Request&, httplib::Response& response) {
            response.status = 206;
            response.set_content_provider(static_cast<size_t>(std::numeric_limits<qint64>::max()),
                                          "application/zip",
                                          [](size_t, size_t, httplib::DataSink&) { return false; });
        });
        QCOMPARE(f.run(), End::Failed);
        QVERIFY(
            f.emissions.all().contains(QStringLiteral("status|Erreur : Taille annoncée "
                                                      "impossible (9223372036854775807 octets)")));
    }

    // The reason shows in the window's language.
    void failure_reason_in_the_window_language() {
        RunFixture f;
        f.state.set_texts(build_dictionary(QStringLiteral("en"), Json::object()));
        f.server.on_get("/base.zip", test_answers::serve_status(404));
        f.target("/base.zip");
        QCOMPARE(f.run(), End::Failed);
        QVERIFY2(f.emissions.all().contains("status|Error: HTTP answer 404 (" +
                                            shortened_path(f.url("/base.zip")) + ")"),
                 qPrintable(f.emissions.all().join('\n')));
    }

    // Failures take the one path: the retry button, the state idle, nothing installed.
    void failures_show_retry_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no target") << QByteArray();
        QTest::newRow("404") << QByteArray("404");
        QTest::newRow("not a zip") << QByteArray("zip");
    }
    void failures_show_retry() {
        QFETCH(QByteArray, answer);
        RunFixture f;
        if (!answer.isEmpty()) {
            f.server.on_get("/base.zip", answer == "404"
                                             ? test_answers::serve_status(404)
                                             : test_answers::serve_bytes("no archive here"));
            f.target("/base.zip");
        }
        QCOMPARE(f.run(), End::Failed);
        QCOMPARE(f.emissions.all().constLast(), QStringLiteral("button|RÉESSAYER|#C0392B|on"));
        QCOMPARE(f.state.etat_telechargement.load(), DownloadState::Idle);
        QVERIFY(f.test_env.log().contains(QStringLiteral("Erreur Fatale durant l'installation: ")));
        QVERIFY(!QFileInfo::exists(f.game(QStringLiteral("Game.exe"))));
        QVERIFY(f.recorded.get().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInstallRun)
#include "tst_install_run.moc"
