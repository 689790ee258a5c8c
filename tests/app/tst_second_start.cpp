// A second start of a packaged launcher, end to end with real programs: two starts of the same
// portable launcher, headless. The second finds the first holding the guard, asks it to bring
// its window forward, logs it and exits 0; the first runs on. A guard held by a process that
// does not answer (as an elevated instance's pipe cannot be opened) ends the second start as
// before, after its wait.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/build_settings_values.h"
#include "core/platform/single_instance.h"

namespace {

constexpr int kWaitMs = 20000;

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A portable folder with the packaged launcher, its own runtime and temporary folders.
class Fixture {
public:
    Fixture() {
        QDir().mkpath(root(QStringLiteral("Portable")));
        QDir().mkpath(root(QStringLiteral("runtime")));
        QDir().mkpath(root(QStringLiteral("tmp")));
        QFile::copy(QStringLiteral(LAUNCHER), exe());
    }
    ~Fixture() {
        first.kill();
        first.waitForFinished();
    }

    QTemporaryDir dir;
    QProcess first;

    QString root(const QString& rel) const { return dir.filePath(rel); }
    QString exe() const { return root(QStringLiteral("Portable/VantrelLauncher")); }
    QString log() const {
        return QString::fromUtf8(read(root(QStringLiteral("Portable/data/launcher.log"))));
    }

    void start(QProcess& launcher) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("TMPDIR"), root(QStringLiteral("tmp")));
        launcher.setProcessEnvironment(environment);
        launcher.setWorkingDirectory(dir.path());
        launcher.setStandardOutputFile(QProcess::nullDevice());
        launcher.setStandardErrorFile(QProcess::nullDevice());
        launcher.start(exe(), {});
        QVERIFY(launcher.waitForStarted());
    }
};

}  // namespace

class TestSecondStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void second_start_data() {
        QTest::addColumn<bool>("launcher_first");  // else the guard alone, held by this test
        QTest::addColumn<QString>("line");
        QTest::newRow("a launcher runs") << true
                                         << "Launcher déjà ouvert : sa fenêtre est ramenée au "
                                            "premier plan, ce démarrage s'arrête";
        QTest::newRow("a guard that does not answer")
            << false << "Launcher déjà ouvert : ce démarrage s'arrête";
    }
    void second_start() {
        QFETCH(bool, launcher_first);
        QFETCH(QString, line);
        Fixture f;
        if (launcher_first) {
            f.start(f.first);
            // Its event loop runs once its first check begins.
            QTRY_VERIFY_WITH_TIMEOUT(
                f.log().contains(QStringLiteral("=== Initialisation du Launcher ===")), kWaitMs);
        } else {
            qputenv("XDG_RUNTIME_DIR", f.root(QStringLiteral("runtime")).toUtf8());
            QVERIFY(platform::take_single_instance(
                build_settings_values().mutex_name.toUtf8().constData()));
        }

        QProcess second;
        f.start(second);
        QVERIFY(second.waitForFinished(kWaitMs));
        platform::release_single_instance();

        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QString log = f.log();
        QVERIFY2(log.contains(line), qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("Launcher déjà ouvert")), 1);
        QCOMPARE(log.count(QStringLiteral("=== Initialisation du Launcher ===")),
                 launcher_first ? 1 : 0);
        if (launcher_first) {
            QVERIFY2(log.contains(QStringLiteral(
                         "Second démarrage : la fenêtre est ramenée au premier plan.")),
                     qPrintable(log));
            QCOMPARE(f.first.state(), QProcess::Running);
        }
    }
};

QTEST_GUILESS_MAIN(TestSecondStart)
#include "tst_second_start.moc"
