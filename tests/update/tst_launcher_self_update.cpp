// The self-update end to end, with real programs: a packaged launcher (0.0.9) runs from a
// temporary folder against the local update server, which announces a newer one (0.1.0, a
// second build of the same launcher, signed with the key its build trusts). The old one
// replaces itself: the new one runs from the same path, removes ".old" at its start, and the
// log holds both runs. Every refusal leaves the old executable in place and running, and goes
// on with the installed game; a new launcher that exits at once gives the old one back; an
// announcement that the served launcher does not carry updates once, not again.
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <optional>

#include "core/build_settings_values.h"
#include "core/json_file.h"
#include "core/platform/single_instance.h"
#include "publish/signing_key.h"
#include "support/https_test_server.h"
#include "update/record_trust.h"

namespace {

constexpr int kWaitMs = 20000;
constexpr int kGuardWaitMs = 45000;  // the old launcher's 20 s wait for the guard, and then some
constexpr qint64 kFloor = 5000000;

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The processes whose executable is `path` (the new launcher, which is nobody's child here).
QList<qint64> processes_running(const QString& path) {
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == path) {
            found << pid;
        }
    }
    return found;
}

// The names of a process's environment.
QStringList environment_names(qint64 pid) {
    QStringList names;
    for (const QByteArray& entry : read(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0')) {
        if (!entry.isEmpty()) {
            names << QString::fromUtf8(entry.left(entry.indexOf('=')));
        }
    }
    return names;
}

// A portable launcher folder with the older launcher in it, trusting the test server's CA.
class Fixture {
public:
    Fixture() {
        QDir().mkpath(portable());
        QDir().mkpath(root(QStringLiteral("runtime")));
        QDir().mkpath(root(QStringLiteral("tmp")));
        QFile::copy(QStringLiteral(OLD_LAUNCHER), exe());
        write(portable() + QStringLiteral("/cacert.pem"), read(server.ca_file()));
        // A game installed and current: what a failed launcher update leaves playable.
        QDir().mkpath(root(QStringLiteral("game/Kalimor Brumelis")));
        write(root(QStringLiteral("game/Kalimor Brumelis/Game.exe")), "game");
        QDir().mkpath(portable() + QStringLiteral("/data"));
        write(portable() + QStringLiteral("/data/user_prefs.json"),
              QByteArray::fromStdString(Json{
                  {"install_path", root(QStringLiteral("game")).toStdString()},
                  {"version_locale",
                   "1.0.0"}}.dump()));
        // The newer launcher, padded past the floor when it is smaller (bytes after the end of
        // the program are never loaded).
        fresh = read(QStringLiteral(NEW_LAUNCHER));
        if (fresh.size() < kFloor) {
            fresh.append(QByteArray(kFloor - fresh.size(), '\0'));
        }
    }

    // A new launcher that a failed check left running goes with the test.
    ~Fixture() {
        for (const qint64 pid : processes_running(exe())) {
            kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    HttpsTestServer server{UPDATE_PORT};
    SigningKey key{QStringLiteral(SIGNING_KEY)};
    QTemporaryDir dir;
    QByteArray fresh;
    QProcess old_launcher;

    QString root(const QString& rel) const { return dir.filePath(rel); }
    QString portable() const { return root(QStringLiteral("Portable")); }
    QString exe() const { return portable() + QStringLiteral("/VantrelLauncher"); }
    QString old() const { return exe() + QStringLiteral(".old"); }
    QString log() const { return QString::fromUtf8(read(portable() + "/data/launcher.log")); }
    QString downloaded() const {
        return root(QStringLiteral("tmp/Vantrel_TempMaj/Launcher_Update.exe"));
    }
    // Whether a launcher holds the guard, looked at as the old launcher looks.
    bool guard_held() const {
        qputenv("XDG_RUNTIME_DIR", root(QStringLiteral("runtime")).toUtf8());
        return platform::single_instance_taken(build_settings_values().mutex_name.toUtf8());
    }

    // The version record announces `version` at /Launcher.exe, with `signature` when given. The
    // builds hold a key: the record is signed too, fresh for a day.
    void announce(const std::optional<QString>& signature, const char* version = "0.1.0") {
        Json record = {
            {"version", "1.0.0"},
            {"launcher_version", version},
            {"url_launcher", server.url(QStringLiteral("/Launcher.exe")).toStdString()},
            {"serial", 1},
            {"expires", rfc3339_utc(QDateTime::currentDateTimeUtc().addDays(1)).toStdString()}};
        if (signature) {
            record["signature_launcher"] = signature->toStdString();
        }
        const QByteArray bytes = QByteArray::fromStdString(record.dump());
        server.on_get("/maj/version.json", test_answers::serve_bytes(bytes));
        server.on_get("/maj/version.json.sig",
                      test_answers::serve_bytes(key.sign(bytes).toLatin1()));
    }

    // Starts the older launcher headless, with a proxy variable and a mixed-case Path beside
    // what it needs.
    void start() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("TMPDIR"), root(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("Path"), QStringLiteral("/mixed/case"));
        environment.insert(QStringLiteral("ftp_proxy"), QStringLiteral("http://127.0.0.1:9"));
        old_launcher.setProcessEnvironment(environment);
        old_launcher.setWorkingDirectory(dir.path());
        // To files: the new launcher inherits them, and a pipe closed with the old one would
        // end it at its first line.
        old_launcher.setStandardOutputFile(root(QStringLiteral("output.txt")));
        old_launcher.setStandardErrorFile(root(QStringLiteral("output.txt")), QIODevice::Append);
        old_launcher.start(exe(), {});
        QVERIFY(old_launcher.waitForStarted());
    }

    // A refusal: the failure logged, the download gone, the old executable in place and still
    // running, and the game's check gone on to play.
    void verify_refused(const QString& description, int wait_ms = kWaitMs) {
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("Erreur MAJ Launcher:")), wait_ms);
        QVERIFY2(log().contains(QStringLiteral("Erreur MAJ Launcher: ") + description),
                 qPrintable(log()));
        QTRY_VERIFY2_WITH_TIMEOUT(log().contains(QStringLiteral("Jeu à jour.")), qPrintable(log()),
                                  kWaitMs);
        QVERIFY(log().indexOf(QStringLiteral("Erreur MAJ Launcher:")) <
                log().indexOf(QStringLiteral("Jeu à jour.")));
        QCOMPARE(old_launcher.state(), QProcess::Running);
        QCOMPARE(read(exe()), read(QStringLiteral(OLD_LAUNCHER)));
        QVERIFY(!QFile::exists(old()));
        QVERIFY(!QFile::exists(downloaded()));
        QVERIFY(guard_held());
        old_launcher.kill();
        old_launcher.waitForFinished();
    }
};

QString portable_attempt(const Fixture& f) {
    return f.portable() + QStringLiteral("/data/launcher_update.json");
}

}  // namespace

class TestLauncherSelfUpdate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replaces_itself();
    void refusals_data();
    void refusals();
    void new_launcher_that_exits_at_once();
    void announcement_the_file_does_not_carry();
};

void TestLauncherSelfUpdate::replaces_itself() {
    Fixture f;
    f.server.on_get("/Launcher.exe", test_answers::serve_bytes(f.fresh));
    f.announce(f.key.sign(f.fresh));

    f.start();
    QVERIFY(f.old_launcher.waitForFinished(kWaitMs));
    QCOMPARE(f.old_launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(f.old_launcher.exitCode(), 0);
    QCOMPARE(read(f.exe()), f.fresh);

    // The new launcher: from the same path, in its folder, with the allowed environment, each
    // variable as the old one had it (a game it starts inherits it as it is).
    QList<qint64> running;
    QTRY_VERIFY2_WITH_TIMEOUT(!(running = processes_running(f.exe())).isEmpty(),
                              qPrintable(f.log()), kWaitMs);
    const qint64 pid = running.first();
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)), f.portable());
    const QStringList names = environment_names(pid);
    QVERIFY2(names.contains(QStringLiteral("Path")), qPrintable(names.join(' ')));
    QVERIFY(names.contains(QStringLiteral("QT_QPA_PLATFORM")));
    QVERIFY(!names.contains(QStringLiteral("ftp_proxy")));
    const QList<QByteArray> entries = read(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
    for (const QByteArray& entry :
         {"HOME=" + qgetenv("HOME"), "TMPDIR=" + f.root(QStringLiteral("tmp")).toUtf8(),
          "XDG_RUNTIME_DIR=" + f.root(QStringLiteral("runtime")).toUtf8()}) {
        QVERIFY2(entries.contains(entry), entry.constData());
    }
    QVERIFY(f.guard_held());

    // ".old" goes at its start; its own check finds its version current.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(f.old()), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.log().count(QStringLiteral("Serveur v1.0.0")), 1, kWaitMs);
    const QString log = f.log();
    QCOMPARE(log.count(QStringLiteral("=== Initialisation du Launcher ===")), 2);
    QCOMPARE(log.count(QStringLiteral("Mise à jour du launcher requise : 0.0.9 -> 0.1.0")), 1);
    QCOMPARE(log.count(QStringLiteral("Nouveau launcher lancé. Extinction !")), 1);
    // The old one ends once the new one holds the guard, whose start then logs on beside it.
    QVERIFY(log.indexOf(QStringLiteral("Téléchargement du launcher validé")) <
            log.indexOf(QStringLiteral("Nouveau launcher lancé")));
    QCOMPARE(f.server.request_count("/Launcher.exe"), 1);

    kill(static_cast<pid_t>(pid), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(processes_running(f.exe()).isEmpty(), kWaitMs);
}

void TestLauncherSelfUpdate::refusals_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("description");
    QTest::newRow("no signature") << "unsigned"
                                  << "signature absente";
    QTest::newRow("another key") << "other key"
                                 << "signature invalide";
    QTest::newRow("one byte of the file flipped") << "flipped"
                                                  << "signature invalide";
    QTest::newRow("4999999 bytes") << "short"
                                   << "Le fichier téléchargé est invalide";
    QTest::newRow("404") << "404"
                         << "Réponse HTTP 404";
    // Refused at the head, before the 20 s stall that would fail it otherwise.
    QTest::newRow("300 MiB announced") << "oversized"
                                       << "Fichier du launcher trop grand (314572800 octets)";
}

void TestLauncherSelfUpdate::refusals() {
    QFETCH(QString, fault);
    QFETCH(QString, description);
    Fixture f;
    QByteArray served = f.fresh;
    std::optional<QString> signature = f.key.sign(served);
    if (fault == QStringLiteral("unsigned")) {
        signature.reset();
    } else if (fault == QStringLiteral("other key")) {
        signature = SigningKey().sign(served);
    } else if (fault == QStringLiteral("flipped")) {
        served[served.size() / 2] = static_cast<char>(served[served.size() / 2] ^ 0x20);
    } else if (fault == QStringLiteral("short")) {
        served = served.left(kFloor - 1);
        signature = f.key.sign(served);
    }
    if (fault == QStringLiteral("oversized")) {
        f.server.on_get("/Launcher.exe",
                        test_answers::serve_stall(served.left(65536), qint64{300} << 20,
                                                  std::chrono::seconds(20)));
    } else {
        f.server.on_get("/Launcher.exe", fault == QStringLiteral("404")
                                             ? test_answers::serve_status(404)
                                             : test_answers::serve_bytes(served));
    }
    f.announce(signature);

    f.start();
    f.verify_refused(description);
}

// A signed launcher that ends at once (a script here) never takes the guard: the old one waits
// for it, then takes the guard again, comes back under its own name and runs on with the game.
void TestLauncherSelfUpdate::new_launcher_that_exits_at_once() {
    Fixture f;
    QByteArray quitter = "#!/bin/sh\nexit 0\n#";
    quitter.append(QByteArray(kFloor - quitter.size(), 'p'));
    f.server.on_get("/Launcher.exe", test_answers::serve_bytes(quitter));
    f.announce(f.key.sign(quitter));

    f.start();
    f.verify_refused(QStringLiteral("le nouveau launcher n'a pas pris la main en 20 s"),
                     kGuardWaitMs);
    QVERIFY(!QFile::exists(portable_attempt(f)));
}

// Announced 0.2.0, served the 0.1.0 launcher: the old one updates to it; the new one, started
// from that update, finds the same announcement, logs it and goes on with the game.
void TestLauncherSelfUpdate::announcement_the_file_does_not_carry() {
    Fixture f;
    f.server.on_get("/Launcher.exe", test_answers::serve_bytes(f.fresh));
    f.announce(f.key.sign(f.fresh), "0.2.0");

    f.start();
    QVERIFY(f.old_launcher.waitForFinished(kGuardWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(QStringLiteral("Jeu à jour.")), kWaitMs);
    const QString log = f.log();
    QVERIFY2(log.contains(QStringLiteral("Le launcher installé pour la v0.2.0 ne porte pas cette "
                                         "version (il annonce 0.1.0)")),
             qPrintable(log));
    QCOMPARE(log.count(QStringLiteral("Nouveau launcher lancé. Extinction !")), 1);
    QCOMPARE(f.server.request_count("/Launcher.exe"), 1);
    QCOMPARE(read(f.exe()), f.fresh);
    QVERIFY(read(portable_attempt(f)).contains("0.2.0"));

    for (const qint64 pid : processes_running(f.exe())) {
        kill(static_cast<pid_t>(pid), SIGKILL);
    }
    QTRY_VERIFY_WITH_TIMEOUT(processes_running(f.exe()).isEmpty(), kWaitMs);
}

QTEST_GUILESS_MAIN(TestLauncherSelfUpdate)
#include "tst_launcher_self_update.moc"
