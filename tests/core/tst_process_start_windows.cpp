// Detached process start on Windows: a stand-in game reports where and how it runs; failures
// carry Windows' own error and its text.
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <system_error>

#include "core/platform/environment_variable.h"
#include "core/platform/process_start.h"
#include "core/platform/windows_error.h"
#include "support/test_environment.h"

namespace {

QStringList report_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n')
                                          : QStringList();
}

// The launcher's job from now on, letting its programs break away or not. Jobs nest: the
// second one lies inside the first.
void enter_job(bool breakaway_allowed) {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);  // held until the test ends
    QVERIFY(job != nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = breakaway_allowed ? JOB_OBJECT_LIMIT_BREAKAWAY_OK : 0;
    QVERIFY(
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits));
    QVERIFY(AssignProcessToJobObject(job, GetCurrentProcess()));
}

}  // namespace

class TestProcessStartWindows : public QObject {
    Q_OBJECT

    QTemporaryDir root_;

    // Copies the stand-in into `folder` and starts it there with VANTREL_PROBE; returns its report.
    QStringList start_probe(const QString& folder, bool explicit_environment) {
        const QString report = root_.filePath(QStringLiteral("report é.txt"));
        QFile::remove(report);
        QDir().mkpath(folder);
        const QString game = folder + QStringLiteral("/Game.exe");
        // The previous stand-in may not have ended yet: a running executable cannot be removed.
        if (!QTest::qWaitFor([&] { return QFile::remove(game) || !QFile::exists(game); }, 60000) ||
            !QFile::copy(QStringLiteral(START_PROBE), game)) {
            return {QStringLiteral("copy failed")};
        }
        platform::ProcessStart start;
        start.executable = QFileInfo(game).filesystemFilePath();
        start.working_dir = QFileInfo(folder).filesystemFilePath();
        if (explicit_environment) {
            start.environment_entries = std::vector<std::string>{
                "VANTREL_PROBE=explicite é Игра",
                "VANTREL_PROBE_OUT=" + QDir::toNativeSeparators(report).toStdString(),
                "SystemRoot=" + qEnvironmentVariable("SystemRoot").toStdString()};
        } else {
            // Not qputenv: it goes through the ANSI code page, which has no "é" in UTF-8.
            platform::set_environment_variable("VANTREL_PROBE_OUT",
                                               QDir::toNativeSeparators(report).toStdString());
            platform::set_environment_variable("VANTREL_PROBE", "inherited");
        }
        platform::start_detached(start);
        // Read until whole: QFile's open can be refused while the stand-in's rename is under way.
        QStringList lines;
        if (!QTest::qWaitFor([&] { return (lines = report_of(report)).size() > 3; }, 60000)) {
            return {QStringLiteral("no report")};
        }
        return lines;
    }

private Q_SLOTS:
    void starts_in_its_folder_data() {
        QTest::addColumn<bool>("explicit_environment");
        QTest::addColumn<QString>("probe");
        QTest::newRow("the launcher's environment") << false << "inherited";
        QTest::newRow("an explicit environment, non-ASCII") << true << "explicite é Игра";
    }
    void starts_in_its_folder() {
        QFETCH(bool, explicit_environment);
        QFETCH(QString, probe);
        const QString folder = root_.filePath(QStringLiteral("Jeu é Игра 日本"));
        const QStringList report = start_probe(folder, explicit_environment);
        QCOMPARE(report.value(0), QDir::toNativeSeparators(folder));
        QCOMPARE(report.value(1), probe);
    }

    // A job that ends its processes with the launcher must not take the game along: it breaks
    // away where the job allows it, and starts inside it where the job does not.
    void breaks_away_from_the_launchers_job() {
        const QString folder = root_.filePath(QStringLiteral("job"));
        enter_job(true);
        QCOMPARE(start_probe(folder, false).value(2), QStringLiteral("no job"));
        enter_job(false);
        QCOMPARE(start_probe(folder, false).value(2), QStringLiteral("in job"));
    }

    // The one limit the long form of a path does not lift: the working folder. Past it the
    // start fails as a path too long, not with CreateProcessW's unrelated "Invalid handle".
    void too_long_a_working_folder_is_told() {
        const QString folder = TestEnvironment::long_folder(root_.path(), 275);
        QVERIFY(QDir().mkpath(folder));
        const QString game = folder + QStringLiteral("/Game.exe");
        QVERIFY(QFile::copy(QStringLiteral(START_PROBE), game));
        platform::ProcessStart start;
        start.executable = QFileInfo(game).filesystemFilePath();
        start.working_dir = QFileInfo(folder).filesystemFilePath();
        try {
            platform::start_detached(start);
            QFAIL("started");
        } catch (const std::system_error& error) {
            QVERIFY2(error.code() == std::errc::filename_too_long, error.what());
        }
    }

    // Only a file another program holds (a scan) is told apart: a later start may work.
    void failure_carries_the_windows_error_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");  // empty: the stand-in program
        QTest::addColumn<bool>("held");           // opened here without sharing meanwhile
        QTest::addColumn<int>("code");
        QTest::newRow("missing") << "missing.exe" << QByteArray() << false
                                 << int{ERROR_FILE_NOT_FOUND};
        QTest::newRow("missing, non-ASCII name")
            << "manquant é Игра.exe" << QByteArray() << false << int{ERROR_FILE_NOT_FOUND};
        QTest::newRow("not a program")
            << "text.exe" << QByteArray("not a program\n") << false << int{ERROR_BAD_EXE_FORMAT};
        QTest::newRow("opened without sharing")
            << "held.exe" << QByteArray() << true << int{ERROR_SHARING_VIOLATION};
    }
    void failure_carries_the_windows_error() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, held);
        QFETCH(int, code);
        const QString path = root_.filePath(file);
        if (!content.isEmpty()) {
            TestEnvironment::write(path, content);
        }
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (held) {
            QVERIFY(QFile::copy(QStringLiteral(START_PROBE), path));
            holder = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                                 /*dwShareMode=*/0, nullptr, OPEN_EXISTING, 0, nullptr);
            QVERIFY(holder != INVALID_HANDLE_VALUE);
        }
        platform::ProcessStart start;
        start.executable = QFileInfo(path).filesystemFilePath();
        start.working_dir = QFileInfo(root_.path()).filesystemFilePath();
        try {
            platform::start_detached(start);
            QFAIL("the start should fail");
        } catch (const std::system_error& error) {
            QCOMPARE(error.code().value(), code);
            QCOMPARE(platform::start_refused_as_held(error), held);
            const std::string text = platform::windows_category().message(code);
            QVERIFY2(text.find("Windows error") == std::string::npos, text.c_str());
            QVERIFY2(std::string(error.what()).find(text) != std::string::npos, error.what());
            QVERIFY2(QString::fromUtf8(error.what()).contains(file), error.what());
        }
        if (held) {
            CloseHandle(holder);  // let go: the same start now runs
            platform::start_detached(start);
        }
    }
};

QTEST_GUILESS_MAIN(TestProcessStartWindows)
#include "tst_process_start_windows.moc"
