// Detached process start on a real system: a shell script reports where and how it runs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <system_error>

#include "core/platform/process_start.h"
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
        QTest::addColumn<bool>("input_output_closed");  // the launcher's descriptors 0 and 1
        const QString home = qEnvironmentVariable("HOME", QStringLiteral("unset"));
        QTest::newRow("the launcher's environment") << false << "inherited" << home << false;
        QTest::newRow("an explicit environment") << true << "explicit"
                                                 << "unset" << false;
        QTest::newRow("launcher without input and output") << false << "inherited" << home << true;
    }
    void starts_detached_in_its_folder() {
        QFETCH(bool, explicit_environment);
        QFETCH(QString, probe);
        QFETCH(QString, home);
        QFETCH(bool, input_output_closed);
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
                           "  if [ -e /proc/$$/fd/2 ]; then echo stderr; else echo no-stderr; fi\n"
                           "} > '%2.part' && /bin/mv '%2.part' '%2'\n")
                .arg(leaked)
                .arg(marker)
                .toUtf8());

        platform::ProcessStart start;
        start.executable = QFileInfo(script).filesystemFilePath();
        start.working_dir = QFileInfo(folder).filesystemFilePath();
        if (explicit_environment) {
            start.environment_entries = std::vector<std::string>{"VANTREL_PROBE=explicit"};
        }
        // Closed, the numbers 0 and 1 go to the launcher's report pipe, which must not cost the
        // program its standard error.
        const int saved_input = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 60);
        const int saved_output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 60);
        if (input_output_closed) {
            close(STDIN_FILENO);
            close(STDOUT_FILENO);
        }
        std::exception_ptr failure;
        try {
            platform::start_detached(start);
        } catch (...) {
            failure = std::current_exception();
        }
        dup2(saved_input, STDIN_FILENO);
        dup2(saved_output, STDOUT_FILENO);
        close(saved_input);
        close(saved_output);
        close(leaked);
        QVERIFY(!failure);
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
        QCOMPARE(lines.value(5), QStringLiteral("stderr"));
    }

    // Only a file another program writes (held for now) is told apart: a later start may work.
    void failures_throw_data() {
        QTest::addColumn<QString>("executable");  // relative to the temporary folder
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("held_open");  // open for writing in this process meanwhile
        QTest::addColumn<int>("error");
        QTest::newRow("missing executable") << "absent.exe"
                                            << "." << false << ENOENT;
        QTest::newRow("not executable") << "plain.exe"
                                        << "." << false << EACCES;
        QTest::newRow("a folder") << "sub"
                                  << "." << false << EACCES;
        QTest::newRow("missing working folder") << "Game.exe"
                                                << "absent" << false << ENOENT;
        QTest::newRow("held open for writing") << "Game.exe"
                                               << "." << true << ETXTBSY;
    }
    void failures_throw() {
        QFETCH(QString, executable);
        QFETCH(QString, folder);
        QFETCH(bool, held_open);
        QFETCH(int, error);
        QTemporaryDir root;
        write_script(root.filePath(QStringLiteral("Game.exe")), "exit 0\n");
        TestEnvironment::write(root.filePath(QStringLiteral("plain.exe")), "#!/bin/sh\n");
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("sub")));
        QFile writer(root.filePath(executable));
        if (held_open) {
            QVERIFY(writer.open(QIODevice::ReadWrite));
        }

        platform::ProcessStart start;
        start.executable = QFileInfo(root.filePath(executable)).filesystemFilePath();
        start.working_dir = QFileInfo(root.filePath(folder)).filesystemFilePath();
        try {
            platform::start_detached(start);
            QFAIL("no exception");
        } catch (const std::system_error& failure) {
            QCOMPARE(failure.code().value(), error);
            QCOMPARE(platform::start_refused_as_held(failure), held_open);
        }
        QVERIFY(no_child_left());
        if (held_open) {
            writer.close();  // let go: the same start now runs
            platform::start_detached(start);
        }
    }
};

QTEST_GUILESS_MAIN(TestProcessStart)
#include "tst_process_start.moc"
