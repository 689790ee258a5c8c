// The install run against the local HTTPS server, with no window: first install, pause and
// resume, one install at a time, cancel, failures and retries, the rules that keep a partial
// archive to one source, and the folder the archive is extracted into.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <limits>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "core/game_folder.h"
#include "core/guarded.h"
#include "core/worker_signals.h"
#include "served_archive.h"
#include "state/launcher_state.h"
#include "support/answers_in_turn.h"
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

// An identity of the file at `path` that a rename keeps and a copy does not; 0 when unknown.
quint64 file_id(const QString& path) {
#ifdef _WIN32
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known ? (quint64{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
#else
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64{info.st_ino} : 0;
#endif
}

// The folder an install extracts into beside `game`: "<parent>/.<name>.staging".
QString staging_of(const QString& game) {
    const QFileInfo info(game);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".staging");
}

// The shared state of a launcher in a temporary folder whose update server is a local one;
// installs run as the install worker runs them, reporting through `signals`.
class RunFixture : public LocalLauncher {
public:
    WorkerEmissions emissions{&signals};
    Guarded<QStringList> recorded;  // the versions the runs recorded
    InstallTurns turns;
    std::atomic<qint64> slept_ms{0};  // the retries' waits, which take no time here

    RunFixture() {
        test_env.env.retry_clock.sleep = [this](std::chrono::milliseconds slice) {
            slept_ms += slice.count();
        };
    }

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

    // Where the archive's top folder lies as the move into the game folder begins.
    struct Staged {
        bool beside = false;     // in the folder beside the game folder
        bool temporary = false;  // in the temporary folder's extraction folder
        quint64 page_id = 0;     // file_id of the page of game_release() there
    };
    // Watched at the status "Installation...", which the run emits on its thread just before
    // the move.
    std::shared_ptr<Staged> watch_the_move() {
        auto staged = std::make_shared<Staged>();
        const QString beside = staging_of(state.dossier_jeu.get()) + QStringLiteral("/Kalimor");
        const QString temporary = test_env.env.dossier_temp + QStringLiteral("/Kalimor");
        QObject::connect(
            &signals, &WorkerSignals::status_updated, &signals,
            [this, staged, beside, temporary](const QString& shown) {
                if (shown != text("dl_install")) return;
                staged->beside = QFileInfo::exists(beside);
                staged->temporary = QFileInfo::exists(temporary);
                staged->page_id = file_id((staged->beside ? beside : temporary) +
                                          QStringLiteral("/www/index.html"));
            },
            Qt::DirectConnection);
        return staged;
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

    // The archive is extracted beside the game folder, on its volume: its files move in by a
    // rename (the installed file is the staged one) and nothing is extracted in the temporary
    // folder. Where no folder can be made there (a name the file system refuses, or on Windows
    // a path too long for the move to list), the temporary folder serves, with a warning.
    void extracts_beside_the_game_folder_data() {
        QTest::addColumn<QString>("game");  // below the test folder
        QTest::addColumn<bool>("beside");
        QTest::newRow("a game folder") << "game" << true;
        QTest::newRow("a name too long for the folder beside it") << QString(250, 'n') << false;
#ifdef _WIN32
        const bool long_beside = false;
#else
        const bool long_beside = true;
#endif
        QTest::newRow("a game folder of 275 characters") << "275" << long_beside;
    }
    void extracts_beside_the_game_folder() {
        QFETCH(QString, game);
        QFETCH(bool, beside);
        ServedArchive served(game_release("v1"));
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        const QString folder =
            game == QLatin1String("275")
                ? TestEnvironment::long_folder(f.test_env.root() + QStringLiteral("/g"), 275)
                : f.test_env.root() + QLatin1Char('/') + game;
        f.state.dossier_jeu.set(folder);
        const std::shared_ptr<RunFixture::Staged> staged = f.watch_the_move();

        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(staged->beside, beside);
        QCOMPARE(staged->temporary, !beside);
        const QString page = folder + QStringLiteral("/www/index.html");
        QCOMPARE(read(page), QByteArray("v1"));
        QVERIFY(staged->page_id != 0);
        if (beside) {
            QCOMPARE(file_id(page), staged->page_id);
        }
        QVERIFY(!QFileInfo::exists(staging_of(folder)));
        QVERIFY(!QFileInfo::exists(f.test_env.env.dossier_temp));
        QCOMPARE(f.test_env.log().contains(QStringLiteral("Extraction dans le dossier temporaire")),
                 !beside);
    }

    // The folder beside the game goes at every end, and what an install cut short left there
    // goes at the next one, never copied into the game folder.
    void staging_folder_goes_at_every_end_data() {
        QTest::addColumn<End>("end");
        QTest::newRow("success") << End::Installed;
        QTest::newRow("failure after the extraction") << End::Failed;
        QTest::newRow("cancel") << End::Cancelled;
    }
    void staging_folder_goes_at_every_end() {
        QFETCH(End, end);
        QTemporaryDir dir;
        const QString no_file = dir.filePath(QStringLiteral("no_file.zip"));
        write_zip(no_file, {{"Kalimor/", ""}, {"Kalimor/data/", ""}});
        QFile file(no_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ServedArchive served(end == End::Failed ? file.readAll() : game_release("v1"), {},
                             end == End::Cancelled ? kGate : -1);
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        const QString staging = staging_of(f.game());
        TestEnvironment::write(staging + QStringLiteral("/Kalimor/leftover.txt"), "left");
        const std::shared_ptr<RunFixture::Staged> staged = f.watch_the_move();

        if (end == End::Cancelled) {
            std::future<End> install = f.start();
            QVERIFY(f.until_gate(served));
            f.state.etat_telechargement = DownloadState::Idle;
            served.open();
            QCOMPARE(install.get(), end);
        } else {
            QCOMPARE(f.run(), end);
        }
        QCOMPARE(staged->beside, end != End::Cancelled);
        QVERIFY(!QFileInfo::exists(staging));
        QVERIFY(!QFileInfo::exists(f.game(QStringLiteral("leftover.txt"))));
    }

    // A game folder without a name (a root, or none at all) has no folder beside it; the
    // cleanup then must not take an empty path, which is the current folder.
    void empty_game_folder_keeps_the_working_folder() {
        ServedArchive served(game_release("v1"));
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        QTemporaryDir working;
        const QString kept = TestEnvironment::write(working.filePath("kept.txt"), "kept");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        f.state.dossier_jeu.set(QString());
        const End end = f.run();
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(end, End::Failed);
        QCOMPARE(read(kept), QByteArray("kept"));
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
    // Links planted at the fixed names (the system's temporary folder may be shared, and so may
    // the game folder's parent) are never followed: the install removes the link and works in
    // a folder of its own.
    void links_at_the_fixed_names_are_not_followed_data() {
        QTest::addColumn<QString>("at");
        QTest::newRow("folder beside the game") << "staging";
        QTest::newRow("temporary extraction folder") << "temporary";
        QTest::newRow("archive") << "archive";
    }
    void links_at_the_fixed_names_are_not_followed() {
        QFETCH(QString, at);
        ServedArchive served(game_release("v1"));
        RunFixture f;
        f.server.on_get("/base.zip", served.handler());
        f.target("/base.zip");
        if (at == QLatin1String("temporary")) {  // a name too long for a folder beside it
            f.state.dossier_jeu.set(f.test_env.root() + QLatin1Char('/') + QString(250, 'n'));
        }
        const QString victim = f.test_env.root() + QStringLiteral("/victim");
        TestEnvironment::write(victim + QStringLiteral("/precious.txt"), "precious");
        const bool archive_link = at == QLatin1String("archive");
        const QString planted = archive_link                       ? f.archive()
                                : at == QLatin1String("temporary") ? f.test_env.env.dossier_temp
                                                                   : staging_of(f.game());
        QVERIFY(
            QFile::link(archive_link ? victim + QStringLiteral("/precious.txt") : victim, planted));
        if (archive_link) {  // as if the link were a partial archive of this very address
            TestEnvironment::write(f.archive() + QStringLiteral(".source"),
                                   QByteArray::fromStdString(Json{
                                       {"url", f.url("/base.zip").toStdString()},
                                       { "validator",
                                         "" }}.dump()));
        }

        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(read(victim + QStringLiteral("/precious.txt")), QByteArray("precious"));
        QCOMPARE(tree_of(victim), QStringList({"precious.txt"}));
        QVERIFY(!QFileInfo(planted).isSymLink());
        QCOMPARE(read(f.state.dossier_jeu.get() + QStringLiteral("/www/index.html")),
                 QByteArray("v1"));
    }
#endif

    // A 206 that does not continue the kept part exactly is not appended: the archive is asked
    // again whole, and installs.
    void partial_answer_off_the_kept_part_is_asked_whole_data() {
        QTest::addColumn<QByteArray>("content_range");
        QTest::addColumn<qint64>("length");  // of the 206; -1: what the range spans
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QStringList>("ranges");
        const QStringList resumed{"bytes=65536-"};
        const QStringList asked_whole{"bytes=65536-", ""};
        const QByteArray size = QByteArray::number(game_release("v1").size());
        const QByteArray rest = "bytes 65536-" + QByteArray::number(size.toLongLong() - 1) + '/';
        QTest::newRow("the rest") << rest + size << -1LL << QByteArray("\"v1\"") << resumed;
        QTest::newRow("no Content-Range")
            << QByteArray() << -1LL << QByteArray("\"v1\"") << asked_whole;
        QTest::newRow("from the start")
            << "bytes 0-" + QByteArray::number(size.toLongLong() - 1) + '/' + size << -1LL
            << QByteArray("\"v1\"") << asked_whole;
        QTest::newRow("another size") << rest + QByteArray::number(size.toLongLong() + 1) << -1LL
                                      << QByteArray("\"v1\"") << asked_whole;
        QTest::newRow("another validator")
            << rest + size << -1LL << QByteArray("\"v2\"") << asked_whole;
        QTest::newRow("impossible length") << QByteArray() << std::numeric_limits<qint64>::max()
                                           << QByteArray("\"v1\"") << asked_whole;
    }
    void partial_answer_off_the_kept_part_is_asked_whole() {
        QFETCH(QByteArray, content_range);
        QFETCH(qint64, length);
        QFETCH(QByteArray, etag);
        QFETCH(QStringList, ranges);
        const QByteArray body = game_release("v1");
        RunFixture f;
        f.target("/base.zip");
        TestEnvironment::write(f.archive(), body.left(kChunk));
        TestEnvironment::write(
            f.archive() + QStringLiteral(".source"),
            QByteArray::fromStdString(
                Json{{"url", f.url("/base.zip").toStdString()}, {"validator", "\"v1\""}}.dump()));
        const HttpsTestServer::Handler whole =
            test_answers::serve_bytes(body, tagged(test_answers::Ranges::Ignored, "\"v1\""));
        const QByteArray tail = body.mid(kChunk);
        const auto partial = [=](const httplib::Request&, httplib::Response& response) {
            response.status = 206;
            response.set_header("ETag", etag.toStdString());
            if (!content_range.isEmpty()) {
                response.set_header("Content-Range", content_range.toStdString());
            }
            response.set_content_provider(
                static_cast<size_t>(length < 0 ? tail.size() : length), "application/zip",
                [tail](size_t offset, size_t, httplib::DataSink& sink) {
                    const QByteArray piece = tail.mid(static_cast<qsizetype>(offset), kChunk);
                    return !piece.isEmpty() &&
                           sink.write(piece.constData(), static_cast<size_t>(piece.size()));
                });
        };
        AnswersInTurn answers;
        f.server.on_get("/base.zip", answers.handler({partial, whole}));
        QCOMPARE(f.run(), End::Installed);
        QCOMPARE(answers.ranges(), ranges);
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v1\n"));
    }

    // A server failing for a moment, then serving: each failure is tried again after its wait,
    // shown as the seconds left, and each try resumes from what the file holds with its
    // validator; the patch's digest matches. A try that brought bytes starts the back-off again;
    // a Retry-After replaces it.
    void transient_failures_are_tried_again() {
        const QByteArray body = game_release("v2");
        const qint64 half = 10 * kChunk;
        const ServeOptions options = tagged(test_answers::Ranges::Honoured, "\"v2\"");
        AnswersInTurn answers;
        RunFixture f;
        f.test_env.env.retry_clock.jitter = [] { return 1.0; };
        f.server.on_get(
            "/patch.zip",
            answers.handler(
                {test_answers::serve_status(500),
                 with_header(test_answers::serve_cut_short(body.left(half), body.size()), "ETag",
                             "\"v2\""),
                 with_header(test_answers::serve_status(503), "Retry-After", "7"),
                 test_answers::serve_bytes(body, options)}));
        f.target("/patch.zip", "1.1.0", sha256_of(body));

        QCOMPARE(f.run(), End::Installed);
        const QString resume = "bytes=" + QString::number(half) + "-";
        QCOMPARE(answers.ranges(), QStringList({"", "", resume, resume}));
        QCOMPARE(answers.if_ranges(), QStringList({"", "", "\"v2\"", "\"v2\""}));
        QCOMPARE(f.slept_ms.load(), 2200 + 2200 + 7000);
        QStringList statuses;
        for (const QString& shown : f.emissions.all()) {
            if (shown.startsWith("status|")) statuses << shown.mid(7);
        }
        const auto waiting = [&](std::initializer_list<int> seconds) {
            QStringList texts;
            for (const int left : seconds) {
                texts << f.state.t()->format("dl_retry", "", QString::number(left));
            }
            return texts << f.text("dl_data");
        };
        QCOMPARE(statuses.mid(0, 17), QStringList{f.text("dl_data")} + waiting({3, 2, 1}) +
                                          waiting({3, 2, 1}) + waiting({7, 6, 5, 4, 3, 2, 1}));
        QCOMPARE(statuses.at(17), f.text("dl_verif"));
        QCOMPARE(read(f.game(QStringLiteral("Game.exe"))), QByteArray("#!/bin/sh\necho v2\n"));
        QVERIFY(
            f.test_env.log().contains(QStringLiteral("Intégrité du patch validée avec succès.")));
    }

    // A transient failure met six times in a row (five retries: 2, 4, 8, 16 and 32 s) takes
    // the failure path; any other failure takes it at once.
    void failures_that_stay_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("requests");  // -1: none reaches the server
        QTest::addColumn<qint64>("slept");
        const qint64 all_waits = 2000 + 4000 + 8000 + 16000 + 32000;
        for (const int code : {408, 429, 500, 502, 503, 504}) {
            QTest::addRow("%d", code) << QString::number(code) << 6 << all_waits;
        }
        QTest::newRow("cut before any byte") << "cut" << 6 << all_waits;
        QTest::newRow("refused connection") << "refused" << -1 << all_waits;
        QTest::newRow("404") << "404" << 1 << 0LL;
        QTest::newRow("501") << "501" << 1 << 0LL;
        QTest::newRow("refused certificate") << "certificate" << -1 << 0LL;
        QTest::newRow("unknown host") << "host" << -1 << 0LL;
    }
    void failures_that_stay() {
        QFETCH(QString, kind);
        QFETCH(int, requests);
        QFETCH(qint64, slept);
        RunFixture f;
        f.target("/base.zip");
        const HttpsTestServer other;  // a CA the launcher does not trust
        if (kind == "cut") {
            f.server.on_get("/base.zip", test_answers::serve_cut_short({}, 5 * kChunk));
        } else if (kind == "refused") {
            f.state.url_telechargement_actuelle.set(QStringLiteral("https://127.0.0.1:9/base.zip"));
        } else if (kind == "certificate") {
            f.server.on_get("/base.zip", test_answers::serve_bytes(game_release("v1")));
            f.test_env.env.ca_bundle = other.ca_file();
        } else if (kind == "host") {
            f.state.url_telechargement_actuelle.set(
                QStringLiteral("https://nowhere.invalid/a.zip"));
        } else {
            f.server.on_get("/base.zip", test_answers::serve_status(kind.toInt()));
        }
        QCOMPARE(f.run(), End::Failed);
        QCOMPARE(f.slept_ms.load(), slept);
        if (requests >= 0) QCOMPARE(f.server.request_count("/base.zip"), requests);
        QCOMPARE(f.emissions.all().constLast(), QStringLiteral("button|RÉESSAYER|#C0392B|on"));
        QCOMPARE(f.state.etat_telechargement.load(), DownloadState::Idle);
        QVERIFY(f.test_env.log().contains(QStringLiteral("Erreur Fatale durant l'installation: ")));
    }

    // A pause or a cancel during a wait ends it at once, as during the download.
    void pause_ends_a_wait_data() { pause_acts_while_no_byte_arrives_data(); }
    void pause_ends_a_wait() {
        QFETCH(DownloadState, choice);
        QFETCH(End, end);
        RunFixture f;
        f.server.on_get("/base.zip", test_answers::serve_status(503));
        f.target("/base.zip");
        int slices = 0;
        f.test_env.env.retry_clock.sleep = [&](std::chrono::milliseconds) {
            ++slices;
            f.state.etat_telechargement = choice;
        };
        QCOMPARE(f.run(), end);
        QCOMPARE(slices, 1);
        QCOMPARE(f.server.request_count("/base.zip"), 1);
        QCOMPARE(f.state.etat_telechargement.load(), choice);
        QCOMPARE(f.emissions.all().constLast(),
                 choice == DownloadState::Paused
                     ? QStringLiteral("button|REPRENDRE|#2980B9|on")
                     : QStringLiteral("status|") + f.state.t()->format("dl_retry", "", "2"));
    }

    // The reason shows in the window's language.
    void failure_reason_in_the_window_language() {
        RunFixture f;
        f.state.set_texts(build_dictionary(QStringLiteral("en"), Json::object()));
        f.server.on_get("/base.zip", test_answers::serve_status(404));
        f.target("/base.zip");
        QSignalSpy details(&f.signals, &WorkerSignals::status_detail_updated);
        QCOMPARE(f.run(), End::Failed);
        QVERIFY2(
            f.emissions.all().contains("status|The server cannot find the file. Try again later."),
            qPrintable(f.emissions.all().join('\n')));
        QCOMPARE(details.size(), 1);
        QCOMPARE(details.at(0).at(0).toString(),
                 QStringLiteral("HTTP answer 404\n") + f.url("/base.zip"));
    }

    // Each failure of the download says what happened and what to do, without "Erreur : ";
    // the reason, libcurl's words and the whole address go to the tooltip's detail and the
    // log. A failure without advice keeps its own words after "Erreur : ".
    void failure_statuses_say_what_to_do_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("detail");  // the detail's first line
        QTest::newRow("404") << "404"
                             << "Le serveur ne trouve pas le fichier. Réessayez plus tard."
                             << "Réponse HTTP 404";
        QTest::newRow("500") << "500"
                             << "Le serveur est hors service. Réessayez plus tard."
                             << "Réponse HTTP 500";
        QTest::newRow("refused port") << "refused"
                                      << "Le serveur est injoignable. Réessayez plus tard."
                                      << "Serveur injoignable";
        QTest::newRow("cut short")
            << "cut"
            << "Connexion au serveur perdue : vérifiez votre connexion, puis réessayez."
            << "Connexion interrompue";
        QTest::newRow("not a zip: no advice") << "garbage"
                                              << "Erreur : "
                                              << "";
    }
    void failure_statuses_say_what_to_do() {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QFETCH(QString, detail);
        RunFixture f;
        if (answer == QStringLiteral("cut")) {
            f.server.on_get("/base.zip",
                            test_answers::serve_cut_short(QByteArray(kChunk, 'c'), 4 * kChunk));
        } else if (answer == QStringLiteral("garbage")) {
            f.server.on_get("/base.zip", test_answers::serve_bytes("no archive here"));
        } else {
            f.server.on_get("/base.zip", test_answers::serve_status(answer.toInt()));
        }
        f.target("/base.zip");
        if (answer == QStringLiteral("refused")) {
            f.state.url_telechargement_actuelle.set(QStringLiteral("https://127.0.0.1:9/base.zip"));
        }
        QSignalSpy details(&f.signals, &WorkerSignals::status_detail_updated);
        QCOMPARE(f.run(), End::Failed);

        const QStringList emitted = f.emissions.all();
        QCOMPARE(emitted.constLast(), QStringLiteral("button|RÉESSAYER|#C0392B|on"));
        const QString status = emitted.at(emitted.size() - 2);
        if (detail.isEmpty()) {
            QVERIFY2(status.startsWith(QStringLiteral("status|") + shown), qPrintable(status));
            return;
        }
        QCOMPARE(status, QStringLiteral("status|") + shown);
        QCOMPARE(details.size(), 1);
        const QString text = details.at(0).at(0).toString();
        QCOMPARE(text.section(QLatin1Char('\n'), 0, 0), detail);
        QVERIFY2(text.contains(QStringLiteral("/base.zip")), qPrintable(text));
        QVERIFY(f.test_env.log().contains(QStringLiteral("Détail de l'échec : ") + detail));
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
