// Ending the process without exit handlers: a probe linked with a shared library whose static
// destructor leaves a marker ends one way or the other, and the marker tells what ran.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestProcessExit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void only_std_exit_runs_the_handlers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("marker");
        QTest::newRow("std::exit runs them") << "exit" << true;
        QTest::newRow("end_process runs none") << "end" << false;
    }
    void only_std_exit_runs_the_handlers() {
        QFETCH(QString, how);
        QFETCH(bool, marker);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("marker"));
        QProcess probe;
        probe.start(QStringLiteral(EXIT_PROBE), {QDir::toNativeSeparators(path), how});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 7);
        QCOMPARE(QFile::exists(path), marker);
    }
};

QTEST_GUILESS_MAIN(TestProcessExit)
#include "tst_process_exit.moc"
