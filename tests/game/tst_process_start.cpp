// Detached process start on a real system: a shell script reports where and how it runs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <system_error>

#include "game/platform/process_start.h"
#include "support/test_environment.h"

namespace {

// No child left behind: the intermediate process is reaped and the program is not ours.
bool no_child_left() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

QString write_script(const QString& path, const QByteArray& body) {
    TestEnvironment::write(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace

class TestProcessStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void starts_detached_in_its_folder_data() {
        QTest::addColumn<bool>("explicit_environment");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("home");
        QTest::newRow("the launcher's environment")
            << false << "inherited" << qEnvironmentVariable("HOME", QStringLiteral("unset"));
        QTest::newRow("an explicit environment") << true << "explicit" << "unset";
    }
    void starts_detached_in_its_folder() {
        QFETCH(bool, explicit_environment);
        QFETCH(QString, probe);
        QFETCH(QString, home);
        qputenv("VANTREL_PROBE", "inherited");

        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("dossier du jeu é"));
        QVERIFY(QDir().mkpath(folder));
        const QString marker = root.filePath(QStringLiteral("marker"));
        // A descriptor the launcher holds open without close-on-exec must not reach the program.
        const int leaked = fcntl(STDERR_FILENO, F_DUPFD, 50);
        QVERIFY(leaked >= 50);
        const QString script = write_script(
            folder + QStringLiteral("/Game.exe"),
            QStringLiteral("{\n"
                           "  pwd -P\n"
                           "  echo \"$PPID\"\n"
                           "  echo \"${VANTREL_PROBE-unset}\"\n"
                           "  echo \"${HOME-unset}\"\n"
                           "  if [ -e /proc/$$/fd/%1 ]; then echo leaked; else echo clean; fi\n"
                           "} > '%2.part' && /bin/mv '%2.part' '%2'\n")
                .arg(leaked)
                .arg(marker)
                .toUtf8());

        platform::DemarrageProcessus start;
        start.executable = QFileInfo(script).filesystemFilePath();
        start.dossier_travail = QFileInfo(folder).filesystemFilePath();
        if (explicit_environment) {
            start.environnement = std::vector<std::string>{"VANTREL_PROBE=explicit"};
        }
        platform::demarrer_processus_detache(start);
        close(leaked);
        QVERIFY(no_child_left());

        QTRY_VERIFY(QFile::exists(marker));
        QFile file(marker);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QDir(folder).canonicalPath());
        QVERIFY(lines.value(1).toLongLong() != QCoreApplication::applicationPid());
        QCOMPARE(lines.value(2), probe);
        QCOMPARE(lines.value(3), home);
        QCOMPARE(lines.value(4), QStringLiteral("clean"));
    }

    void failures_throw_data() {
        QTest::addColumn<QString>("executable");  // relative to the temporary folder
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("error");
        QTest::newRow("missing executable") << "absent.exe" << "." << ENOENT;
        QTest::newRow("not executable") << "plain.exe" << "." << EACCES;
        QTest::newRow("a folder") << "sub" << "." << EACCES;
        QTest::newRow("missing working folder") << "Game.exe" << "absent" << ENOENT;
    }
    void failures_throw() {
        QFETCH(QString, executable);
        QFETCH(QString, folder);
        QFETCH(int, error);
        QTemporaryDir root;
        write_script(root.filePath(QStringLiteral("Game.exe")), "exit 0\n");
        TestEnvironment::write(root.filePath(QStringLiteral("plain.exe")), "#!/bin/sh\n");
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("sub")));

        platform::DemarrageProcessus start;
        start.executable = QFileInfo(root.filePath(executable)).filesystemFilePath();
        start.dossier_travail = QFileInfo(root.filePath(folder)).filesystemFilePath();
        try {
            platform::demarrer_processus_detache(start);
            QFAIL("no exception");
        } catch (const std::system_error& failure) {
            QCOMPARE(failure.code().value(), error);
        }
        QVERIFY(no_child_left());
    }
};

QTEST_GUILESS_MAIN(TestProcessStart)
#include "tst_process_start.moc"
