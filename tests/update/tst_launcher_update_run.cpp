// The self-update run against the local HTTPS server, with no window: the replacement sequence
// with a stand-in new launcher (a shell script padded to the size floor that records how it was
// started), the development mode, every refusal before anything moves (the download deleted),
// and the way back when the copy or the start fails after the move, or when the new launcher
// never takes the guard.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/guarded.h"
#include "core/worker_signals.h"
#include "publish/signing_key.h"
#include "support/https_test_server.h"
#include "support/test_environment.h"
#include "support/worker_emissions.h"
#include "update/file_digest.h"
#include "update/launcher_attempt.h"
#include "update/launcher_environment.h"
#include "update/launcher_update_run.h"

using End = LauncherUpdateRun::End;

namespace {

constexpr int kWaitMs = 10000;
const QByteArray kRunningBytes = "#!/bin/sh\n# the launcher that runs\n";

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A program of exactly `size` bytes that writes, beside itself, its folder, its argument count
// and its environment's names, whole at once (renamed when written); the padding is a comment
// the shell never reaches.
QByteArray stand_in(qint64 size) {
    QByteArray script =
        "#!/bin/sh\n"
        "{ pwd; echo \"$#\"; env | cut -d= -f1; } > \"$0.part\" && mv \"$0.part\" \"$0.ran\"\n"
        "exit 0\n#";
    script.append(QByteArray(size - script.size(), 'p'));
    return script;
}

// A launcher in a temporary folder: packaged, its executable a file of its own, its update
// server a local one, its key a fresh one.
class Fixture {
public:
    explicit Fixture(bool packaged = true) {
        LauncherEnvironment& env = test_env.env;
        env.packaged = packaged;
        env.ca_bundle = server.ca_file();
        env.launcher_public_key = key.public_key();
        env.executable_path = env.base_dir + QStringLiteral("/VantrelLauncher");
        env.old_exe = env.executable_path + QStringLiteral(".old");
        TestEnvironment::write(env.executable_path, kRunningBytes);
        QFile::setPermissions(env.executable_path,
                              QFile::permissions(env.executable_path) | QFileDevice::ExeOwner);
        // The end-of-download reports, which WorkerEmissions leaves out.
        QObject::connect(
            &signals, &WorkerSignals::progress_val_updated, &signals,
            [this](double fraction) { add(progress, QString::number(fraction)); },
            Qt::DirectConnection);
        QObject::connect(
            &signals, &WorkerSignals::progress_text_updated, &signals,
            [this](const QString& percentage, const QString& speed) {
                add(progress, percentage + QLatin1Char('|') + speed);
            },
            Qt::DirectConnection);
    }

    HttpsTestServer server;
    SigningKey key;
    TestEnvironment test_env{server.url(QString())};
    WorkerSignals signals;
    WorkerEmissions emissions{&signals};
    Guarded<QStringList> calls;     // release, start, look, take, end: in their order
    Guarded<QStringList> progress;  // fractions and "percentage|speed" texts
    bool new_launcher_takes_guard = true;
    LauncherUpdateSteps steps{
        .write_executable = {},
        .start =
            [this](const platform::ProcessStart& start) {
                add_call(QStringLiteral("start"));
                platform::start_detached(start);
            },
        .wait = {},
        .release_guard = [this] { add_call(QStringLiteral("release")); },
        .take_guard = [this] { add_call(QStringLiteral("take")); },
        .guard_taken =
            [this] {
                // Once per look would fill the list while the wait lasts.
                if (!calls.get().endsWith(QStringLiteral("look"))) {
                    add_call(QStringLiteral("look"));
                }
                return new_launcher_takes_guard;
            },
        .end_process = [this] { add_call(QStringLiteral("end")); },
        .rename = {},
    };

    const QString& exe() const { return test_env.env.executable_path; }
    const QString& old() const { return test_env.env.old_exe; }
    QString url() const { return server.url(QStringLiteral("/Launcher.exe")); }
    QString downloaded() const {
        return test_env.env.dossier_temp + QStringLiteral("/Launcher_Update.exe");
    }

    // Serves `bytes` as the new launcher.
    void serve(const QByteArray& bytes) {
        server.on_get("/Launcher.exe", test_answers::serve_bytes(bytes));
    }

    End run(const std::optional<QString>& signature, int timeout_s = 10,
            qint64 size_ceiling = LauncherUpdateRun::kSizeCeiling) {
        LauncherUpdateRun update(test_env.env, signals, steps);
        update.timeout_s = timeout_s;
        update.guard_wait_s = 1;
        update.size_ceiling = size_ceiling;
        const End end = update.run(url(), signature, QStringLiteral("0.1.0"));
        failure = update.failure_text(texts);
        return end;
    }
    QString failure;  // of the last run, in the language of `texts`
    TextDictionary texts;

    QStringList statuses() const {
        QStringList found;
        for (const QString& record : emissions.all()) {
            if (record.startsWith(QStringLiteral("status|"))) {
                found << record.mid(7);
            }
        }
        return found;
    }

    // Nothing moved, nothing started, nothing validated, the failure shown, the download gone.
    void verify_refused(const QString& description) const {
        QCOMPARE(statuses().last(), QStringLiteral("Échec de la MAJ"));
        QVERIFY(!statuses().contains(QStringLiteral("Application de la MAJ...")));
        QVERIFY2(test_env.log().contains(QStringLiteral("Erreur MAJ Launcher: ") + description),
                 qPrintable(test_env.log()));
        QVERIFY2(failure.startsWith(description), qPrintable(failure));
        QVERIFY(!test_env.log().contains(QStringLiteral("Téléchargement du launcher validé")));
        QVERIFY(!progress.get().contains(QStringLiteral("100%|")));
        QCOMPARE(read(exe()), kRunningBytes);
        QVERIFY(!QFile::exists(old()));
        QVERIFY(!QFile::exists(downloaded()));
        QVERIFY(!read_launcher_attempt(test_env.env.data_dir));
        QCOMPARE(calls.get(), QStringList());
    }

private:
    void add_call(const QString& call) { add(calls, call); }
    static void add(Guarded<QStringList>& list, const QString& entry) {
        QStringList entries = list.get();
        entries << entry;
        list.set(entries);
    }
};

}  // namespace

class TestLauncherUpdateRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replaces_the_running_executable();
    void development_mode_replaces_nothing_data();
    void development_mode_replaces_nothing();
    void refusals_move_nothing_data();
    void refusals_move_nothing();
    void old_file_that_stays_fails_the_move();
    void refused_rename_says_what_to_do_data();
    void refused_rename_says_what_to_do();
    void failed_copy_puts_the_launcher_back();
    void failed_start_puts_the_launcher_back();
    void held_start_is_tried_again_data();
    void held_start_is_tried_again();
    void new_launcher_that_never_takes_the_guard();
    void running_launcher_served_again();
    void new_file_is_created_only_data();
    void new_file_is_created_only();
    void environment_keeps_the_allowed_names();
    void one_run_at_a_time();
};

// A file of exactly the floor passes; an ".old" left by an earlier update goes first; the new
// program starts from the same path, in its folder, without arguments, with the allowed
// environment only, after the guard was let go; this one ends once the new one holds it. The
// download ends on 100 %, is logged as validated, and the attempt is remembered.
void TestLauncherUpdateRun::replaces_the_running_executable() {
    Fixture f;
    const QByteArray fresh = stand_in(LauncherUpdateRun::kSizeFloor);
    f.serve(fresh);
    TestEnvironment::write(f.old(), "an earlier launcher");
    qputenv("Path", "/mixed/case");
    qputenv("ftp_proxy", "http://127.0.0.1:9");

    QCOMPARE(f.run(f.key.sign(fresh)), End::Replaced);
    qunsetenv("Path");
    qunsetenv("ftp_proxy");

    QCOMPARE(f.calls.get(), (QStringList{QStringLiteral("release"), QStringLiteral("start"),
                                         QStringLiteral("look"), QStringLiteral("end")}));
    QCOMPARE(f.progress.get().mid(f.progress.get().size() - 2),
             (QStringList{QStringLiteral("1"), QStringLiteral("100%|")}));
    QVERIFY(f.test_env.log().contains(
        QStringLiteral("Téléchargement du launcher validé : remplacement...")));
    const std::optional<LauncherAttempt> attempt = read_launcher_attempt(f.test_env.env.data_dir);
    QVERIFY(attempt);
    QCOMPARE(attempt->version, QStringLiteral("0.1.0"));
    QCOMPARE(attempt->sha256, sha256_file(f.exe()));
    QCOMPARE(read(f.old()), kRunningBytes);
    QCOMPARE(read(f.exe()), fresh);
    const QString downloaded = f.test_env.env.dossier_temp + QStringLiteral("/Launcher_Update.exe");
    QCOMPARE(read(downloaded), fresh);  // left in place
    QCOMPARE(QFileInfo(f.exe()).lastModified(), QFileInfo(downloaded).lastModified());
    QVERIFY(QFileInfo(f.exe()).isExecutable());
    QCOMPARE(f.statuses(), QStringList{QStringLiteral("Application de la MAJ...")});
    QVERIFY(f.test_env.log().contains(QStringLiteral("Nouveau launcher lancé. Extinction !")));

    const QString ran = f.exe() + QStringLiteral(".ran");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ran), kWaitMs);
    const QStringList lines = QString::fromUtf8(read(ran)).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QFileInfo(f.exe()).absolutePath());
    QCOMPARE(lines.value(1), QStringLiteral("0"));
    const QStringList names = lines.mid(2);
    QVERIFY2(names.contains(QStringLiteral("Path")), qPrintable(names.join(' ')));
    QVERIFY(!names.contains(QStringLiteral("ftp_proxy")));
    for (const QString& name : names) {
        // The shell adds its own PWD; everything else comes from the list.
        QVERIFY2(name.isEmpty() || name == QStringLiteral("PWD") ||
                     replacement_environment_names().contains(name, Qt::CaseInsensitive),
                 qPrintable(name));
    }
}

void TestLauncherUpdateRun::development_mode_replaces_nothing_data() {
    QTest::addColumn<bool>("signed_well");
    QTest::newRow("signed") << true;
    QTest::newRow("unsigned: logged, still nothing replaced") << false;
}
void TestLauncherUpdateRun::development_mode_replaces_nothing() {
    QFETCH(bool, signed_well);
    Fixture f(/*packaged=*/false);
    const QByteArray fresh = stand_in(LauncherUpdateRun::kSizeFloor + 10);
    f.serve(fresh);

    QCOMPARE(f.run(signed_well ? std::optional(f.key.sign(fresh)) : std::nullopt),
             End::DevelopmentReady);

    QCOMPARE(f.statuses(), (QStringList{QStringLiteral("Application de la MAJ..."),
                                        QStringLiteral("MAJ prête (Mode Dev)")}));
    QVERIFY(f.test_env.log().contains(QStringLiteral("Mode DEV : Pas d'auto-remplacement.")));
    QCOMPARE(f.test_env.log().contains(QStringLiteral("Signature du nouveau launcher vérifiée.")),
             signed_well);
    QCOMPARE(f.test_env.log().contains(
                 QStringLiteral("Signature du nouveau launcher refusée : signature absente")),
             !signed_well);
    QCOMPARE(read(f.exe()), kRunningBytes);
    QVERIFY(!QFile::exists(f.old()));
    QCOMPARE(f.calls.get(), QStringList());
}

void TestLauncherUpdateRun::refusals_move_nothing_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("description");
    QTest::newRow("no signature") << "unsigned"
                                  << "signature absente";
    QTest::newRow("another key") << "other key"
                                 << "signature invalide";
    QTest::newRow("one byte of the file flipped") << "flipped"
                                                  << "signature invalide";
    QTest::newRow("no key in the build") << "no key"
                                         << "clé publique absente";
    QTest::newRow("4999999 bytes, signed")
        << "short"
        << "Le fichier téléchargé est invalide ou corrompu (Trop petit).";
    QTest::newRow("an error page with 200")
        << "error page"
        << "Le fichier téléchargé est invalide ou corrompu (Trop petit).";
    QTest::newRow("404") << "404"
                         << "Réponse HTTP 404";
    QTest::newRow("a stalled server") << "stall"
                                      << "Aucune donnée reçue depuis 1 s";
    // Refused at the head: the server stalls after it, which would fail otherwise.
    QTest::newRow("a length announced past 256 MiB")
        << "announced past"
        << "Fichier du launcher trop grand (268435457 octets) : 268435456 au plus.";
    QTest::newRow("a body past the bound, cut")
        << "body past"
        << "Fichier du launcher trop grand (5111808 octets) : 5065536 au plus.";
}
void TestLauncherUpdateRun::refusals_move_nothing() {
    QFETCH(QString, fault);
    QFETCH(QString, description);
    Fixture f;
    const SigningKey other;
    QByteArray fresh = stand_in(LauncherUpdateRun::kSizeFloor);
    std::optional<QString> signature = f.key.sign(fresh);
    if (fault == QStringLiteral("unsigned")) {
        signature.reset();
    } else if (fault == QStringLiteral("other key")) {
        signature = other.sign(fresh);
    } else if (fault == QStringLiteral("flipped")) {
        fresh[4000000] = 'q';
    } else if (fault == QStringLiteral("no key")) {
        f.test_env.env.launcher_public_key.clear();
    } else if (fault == QStringLiteral("short")) {
        fresh = stand_in(LauncherUpdateRun::kSizeFloor - 1);
        signature = f.key.sign(fresh);
    } else if (fault == QStringLiteral("error page")) {
        fresh = "<html>Not here</html>";
    }
    qint64 ceiling = LauncherUpdateRun::kSizeCeiling;
    if (fault == QStringLiteral("404")) {
        f.server.on_get("/Launcher.exe", test_answers::serve_status(404));
    } else if (fault == QStringLiteral("stall")) {
        f.server.on_get("/Launcher.exe",
                        test_answers::serve_stall(fresh.left(65536), fresh.size(),
                                                  std::chrono::milliseconds(2500)));
    } else if (fault == QStringLiteral("announced past")) {
        f.server.on_get("/Launcher.exe",
                        test_answers::serve_stall(fresh.left(65536), ceiling + 1,
                                                  std::chrono::milliseconds(2500)));
    } else if (fault == QStringLiteral("body past")) {
        ceiling = LauncherUpdateRun::kSizeFloor + 65536;  // a bound the test can pass quickly
        f.server.on_get("/Launcher.exe",
                        test_answers::serve_chunked(fresh + QByteArray(3 * 65536, 'x')));
    } else {
        f.serve(fresh);
    }

    QCOMPARE(f.run(signature, /*timeout_s=*/1, ceiling), End::Failed);

    f.verify_refused(description);
    // A build that accepts no launcher does not fetch one.
    QCOMPARE(f.server.request_count("/Launcher.exe"), fault == QStringLiteral("no key") ? 0 : 1);
    if (fault == QStringLiteral("short")) {
        QVERIFY(f.test_env.log().contains(
            QStringLiteral("Fichier téléchargé trop petit (4999999 octets). C'est sûrement une "
                           "page d'erreur web.")));
    }
}

// An ".old" that cannot be deleted (here a folder with a file in it) fails the move.
void TestLauncherUpdateRun::old_file_that_stays_fails_the_move() {
    Fixture f;
    const QByteArray fresh = stand_in(LauncherUpdateRun::kSizeFloor);
    f.serve(fresh);
    TestEnvironment::write(f.old() + QStringLiteral("/inside"), "x");

    QCOMPARE(f.run(f.key.sign(fresh)), End::Failed);

    QCOMPARE(f.statuses().last(), QStringLiteral("Échec de la MAJ"));
    QVERIFY(
        f.test_env.log().contains(QStringLiteral("Erreur MAJ Launcher: Impossible de supprimer")));
    QCOMPARE(read(f.exe()), kRunningBytes);
    QVERIFY(QFileInfo(f.old()).isDir());
    QCOMPARE(f.calls.get(), QStringList());
}

// The rename to ".old" refused (this machine runs as root, so the rights never refuse: the
// rename step stands for a folder under Program Files). For lack of rights the failure says the
// folder is protected and what to do, in the window's language; another refusal keeps the
// system's words. Either way nothing moved and the attempt is forgotten.
void TestLauncherUpdateRun::refused_rename_says_what_to_do_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("failure");  // how the failure's text begins
    const QString protected_fr = QStringLiteral(
        "dossier protégé : choisissez un autre dossier ou lancez en administrateur (");
    QTest::newRow("access denied")
        << static_cast<int>(std::errc::permission_denied) << "fr" << protected_fr;
    QTest::newRow("not permitted")
        << static_cast<int>(std::errc::operation_not_permitted) << "fr" << protected_fr;
    QTest::newRow("access denied, in English")
        << static_cast<int>(std::errc::permission_denied) << "en"
        << "protected folder: choose another folder or run as administrator (";
    QTest::newRow("another refusal") << static_cast<int>(std::errc::io_error) << "fr"
                                     << "Impossible de renommer ";
}
void TestLauncherUpdateRun::refused_rename_says_what_to_do() {
    QFETCH(int, error);
    QFETCH(QString, lang);
    QFETCH(QString, failure);
    Fixture f;
    const QByteArray fresh = stand_in(LauncherUpdateRun::kSizeFloor);
    f.serve(fresh);
    f.texts = *build_dictionary(lang, Json::object());
    QStringList renamed;
    f.steps.rename = [&renamed, error](const QString& from, const QString& to) {
        renamed << from + QStringLiteral(" -> ") + to;
        return std::make_error_code(static_cast<std::errc>(error));
    };

    QCOMPARE(f.run(f.key.sign(fresh)), End::Failed);

    QCOMPARE(renamed, QStringList{f.exe() + QStringLiteral(" -> ") + f.old()});
    QVERIFY2(f.failure.startsWith(failure), qPrintable(f.failure));
    QCOMPARE(f.statuses().last(), QStringLiteral("Échec de la MAJ"));
    QCOMPARE(read(f.exe()), kRunningBytes);
    QVERIFY(!QFile::exists(f.old()));
    QVERIFY(!read_launcher_attempt(f.test_env.env.data_dir));
    QCOMPARE(f.calls.get(), QStringList());
}

// A copy that fails halfway: what it wrote goes, the launcher comes back under its name.
void TestLauncherUpdateRun::failed_copy_puts_the_launcher_back() {
    Fixture f;
    const QByteArray fresh = stand_in(LauncherUpdateRun::kSizeFloor);
    f.serve(fresh);
    f.steps.write_executable = [](QByteArrayView bytes, const QString& target, const QString&,
                                  const QString&) {
        TestEnvironment::write(target, bytes.first(1000).toByteArray());
        throw std::runtime_error("disque plein");
    };

    QCOMPARE(f.run(f.key.sign(fresh)), End::Failed);

    QCOMPARE(f.statuses().last(), QStringLiteral("Échec de la MAJ"));
    QVERIFY(f.test_env.log().contains(QStringLiteral("Erreur MAJ Launcher: disque plein")));
    QCOMPARE(read(f.exe()), kRunningBytes);
    QVERIFY(!QFile::exists(f.old()));
    QCOMPARE(f.calls.get(), QStringList());
}

// A file that is no program (signed all the same): the start fails for real; the guard is
// taken again and the launcher comes back under its name.
void TestLauncherUpdateRun::failed_start_puts_the_launcher_back() {
    Fixture f;
    const QByteArray fresh(LauncherUpdateRun::kSizeFloor, '\0');
    f.serve(fresh);

    QCOMPARE(f.run(f.key.sign(fresh)), End::Failed);

    QCOMPARE(f.calls.get(), (QStringList{QStringLiteral("release"), QStringLiteral("start"),
                                         QStringLiteral("take")}));
    QCOMPARE(f.statuses().last(), QStringLiteral("Échec de la MAJ"));
    QVERIFY(f.test_env.log().contains(QStringLiteral("Erreur MAJ Launcher: execve")));
    QCOMPARE(read(f.exe()), kRunningBytes);
    QVERIFY(!QFile::exists(f.old()));
}

// The new file held open by another writer (as a scan holds a file just written): its start
// is refused as held, tried again 1 s apart, and the update is undone only after five more
// refusals. Any other refusal undoes it at once.
void TestLauncherUpdateRun::held_start_is_tried_again_data() {
    QTest::addColumn<bool>("a_program");
    QTest::addColumn<int>("held_for");  // refused starts before the writer lets go; -1: never
    QTest::addColumn<int>("starts");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("held 3 times, then started") << true << 3 << 4 << true;
    QTest::newRow("held 5 times, then started") << true << 5 << 6 << true;
    QTest::newRow("held for good: undone") << true << -1 << 6 << false;
    QTest::newRow("no program: undone at once") << false << 0 << 1 << false;
}
void TestLauncherUpdateRun::held_start_is_tried_again() {
    QFETCH(bool, a_program);
    QFETCH(int, held_for);
    QFETCH(int, starts);
    QFETCH(bool, replaced);
    Fixture f;
    const QByteArray fresh =
        a_program ? stand_in(LauncherUpdateRun::kSizeFloor) : QByteArray(5000000, '\0');
    f.serve(fresh);
    QFile writer;
    f.steps.write_executable = [&](QByteArrayView bytes, const QString& target, const QString& like,
                                   const QString& replaced_exe) {
        write_executable(bytes, target, like, replaced_exe);
        writer.setFileName(target);
        if (held_for != 0 && !writer.open(QIODevice::ReadWrite)) {
            throw std::runtime_error("not held");
        }
    };
    QList<std::chrono::milliseconds> waits;
    f.steps.wait = [&](std::chrono::milliseconds pause) {
        waits << pause;
        if (waits.size() == held_for) {
            writer.close();
        }
    };

    const End end = f.run(f.key.sign(fresh));
    writer.close();

    QCOMPARE(end, replaced ? End::Replaced : End::Failed);
    QCOMPARE(f.calls.get().count(QStringLiteral("start")), starts);
    QCOMPARE(waits, QList<std::chrono::milliseconds>(starts - 1, std::chrono::seconds(1)));
    QCOMPARE(f.test_env.log().count(QStringLiteral("Nouveau launcher retenu par un autre "
                                                   "programme")),
             starts - 1);
    if (replaced) {
        QCOMPARE(f.calls.get().last(), QStringLiteral("end"));
        QCOMPARE(read(f.exe()), fresh);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.exe() + QStringLiteral(".ran")), kWaitMs);
    } else {
        QCOMPARE(f.calls.get().last(), QStringLiteral("take"));
        QCOMPARE(read(f.exe()), kRunningBytes);
        QVERIFY(!QFile::exists(f.old()));
        QVERIFY(!read_launcher_attempt(f.test_env.env.data_dir));
        QVERIFY2(f.failure.startsWith(QStringLiteral("execve")), qPrintable(f.failure));
    }
    if (held_for == -1) {
        QVERIFY2(f.failure.contains(QString::fromStdString(
                     std::make_error_code(std::errc::text_file_busy).message())),
                 qPrintable(f.failure));
    }
}

// A new launcher that exits at once, or hangs, never holds the guard: this one takes it again,
// comes back under its own name and forgets the attempt.
void TestLauncherUpdateRun::new_launcher_that_never_takes_the_guard() {
    Fixture f;
    const QByteArray fresh = stand_in(LauncherUpdateRun::kSizeFloor);
    f.serve(fresh);
    f.new_launcher_takes_guard = false;

    QCOMPARE(f.run(f.key.sign(fresh)), End::Failed);

    QCOMPARE(f.calls.get(), (QStringList{QStringLiteral("release"), QStringLiteral("start"),
                                         QStringLiteral("look"), QStringLiteral("take")}));
    QCOMPARE(f.failure, QStringLiteral("le nouveau launcher n'a pas pris la main en 1 s"));
    QVERIFY(f.test_env.log().contains(QStringLiteral("Erreur MAJ Launcher: ") + f.failure));
    QCOMPARE(read(f.exe()), kRunningBytes);
    QVERIFY(!QFile::exists(f.old()));
    QVERIFY(!read_launcher_attempt(f.test_env.env.data_dir));
    QVERIFY(!f.test_env.log().contains(QStringLiteral("Nouveau launcher lancé")));
}

// The file served is the launcher that runs (an announcement its file does not carry): it is
// not put in its own place, nothing restarts.
void TestLauncherUpdateRun::running_launcher_served_again() {
    Fixture f;
    const QByteArray fresh = stand_in(LauncherUpdateRun::kSizeFloor);
    TestEnvironment::write(f.exe(), fresh);
    f.serve(fresh);

    QCOMPARE(f.run(f.key.sign(fresh)), End::AlreadyRunning);

    QCOMPARE(f.calls.get(), QStringList());
    QVERIFY(!f.statuses().contains(QStringLiteral("Application de la MAJ...")));
    QVERIFY(f.test_env.log().contains(
        QStringLiteral("Le launcher servi pour la v0.1.0 est celui qui tourne déjà")));
    QCOMPARE(read(f.exe()), fresh);
    QVERIFY(!QFile::exists(f.old()));
}

// What stands at the launcher's name once it moved is never written through.
void TestLauncherUpdateRun::new_file_is_created_only_data() {
    QTest::addColumn<bool>("link");
    QTest::newRow("a file") << false;
    QTest::newRow("a link to another file") << true;
}
void TestLauncherUpdateRun::new_file_is_created_only() {
    QFETCH(bool, link);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("VantrelLauncher"));
    const QString other = dir.filePath(QStringLiteral("other"));
    TestEnvironment::write(other, "other");
    if (link) {
        QVERIFY(QFile::link(other, target));
    } else {
        QVERIFY(QFile::copy(other, target));
    }

    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             write_executable("new bytes", target, other, other));

    QCOMPARE(read(target), QByteArray("other"));
    QCOMPARE(read(other), QByteArray("other"));
}

void TestLauncherUpdateRun::environment_keeps_the_allowed_names() {
    const QStringList current = {QStringLiteral("Path=C:\\Windows;/usr/bin"),
                                 QStringLiteral("ftp_proxy=http://p:3128"),
                                 QStringLiteral("HTTPS_PROXY=http://p:3128"),
                                 QStringLiteral("=C:=C:\\Games"),
                                 QStringLiteral("SystemRoot=C:\\Windows"),
                                 QStringLiteral("temp=a=b"),
                                 QStringLiteral("PATHEXT=.EXE"),
                                 QStringLiteral("COMSPEC")};
    std::vector<std::string> expected = {"Path=C:\\Windows;/usr/bin", "SystemRoot=C:\\Windows",
                                         "temp=a=b"};
    QCOMPARE(allowed_environment(current), expected);
    QCOMPARE(replacement_environment_names().size() >= 12, true);
#ifndef Q_OS_WIN
    for (const char* name : {"HOME", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XAUTHORITY",
                             "DBUS_SESSION_BUS_ADDRESS", "LANG", "LC_ALL", "QT_QPA_PLATFORM"}) {
        QVERIFY2(replacement_environment_names().contains(QString::fromLatin1(name)), name);
    }
#endif
}

// Two checks that both find the newer launcher: the second download starts after the first run.
void TestLauncherUpdateRun::one_run_at_a_time() {
    Fixture f(/*packaged=*/false);
    const QByteArray fresh = stand_in(LauncherUpdateRun::kSizeFloor);
    std::atomic<int> active = 0;
    std::atomic<bool> overlapped = false;
    const HttpsTestServer::Handler serve = test_answers::serve_bytes(fresh);
    f.server.on_get("/Launcher.exe",
                    [&](const httplib::Request& request, httplib::Response& response) {
                        if (++active > 1) {
                            overlapped = true;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        --active;
                        serve(request, response);
                    });
    const std::optional<QString> signature = f.key.sign(fresh);
    auto other = std::async(std::launch::async, [&] { return f.run(signature); });
    QCOMPARE(f.run(signature), End::DevelopmentReady);
    QCOMPARE(other.get(), End::DevelopmentReady);
    QCOMPARE(f.server.request_count("/Launcher.exe"), 2);
    QVERIFY(!overlapped);
}

QTEST_GUILESS_MAIN(TestLauncherUpdateRun)
#include "tst_launcher_update_run.moc"
