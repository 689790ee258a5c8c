// The log file: the exact line of a record, level names, records carrying a failure, appending
// in UTF-8 and whole lines from several threads.
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/logging.h"
#include "support/test_environment.h"

namespace {

const QRegularExpression kStampedLine(QStringLiteral(
    R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3}) - \[(DEBUG|INFO|WARNING|ERROR|CRITICAL)\] - (.*)$)"));

QString read_log(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class TestLogging : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void record_line_data();
    void record_line();
    void failure_spans_lines();
    void appends_and_never_interleaves();

private:
    QTemporaryDir dir_;
};

void TestLogging::initTestCase() {
    // A zone five hours ahead of UTC: a stamp written in UTC would show. Not on Windows, whose
    // local time is its zone setting: Qt reads that, and TZ would move the C runtime's alone.
#ifndef Q_OS_WIN
    qputenv("TZ", "XYZ-5");
    tzset();
#endif
}

void TestLogging::record_line_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::newRow("debug") << 0 << QStringLiteral("DEBUG");
    QTest::newRow("info") << 1 << QStringLiteral("INFO");
    QTest::newRow("warning") << 2 << QStringLiteral("WARNING");
    QTest::newRow("error") << 3 << QStringLiteral("ERROR");
    QTest::newRow("critical") << 4 << QStringLiteral("CRITICAL");
}

void TestLogging::record_line() {
    QFETCH(int, level);
    QFETCH(QString, name);
    const QString path = dir_.filePath(name + QStringLiteral(".log"));
    vlog::init(path, false);
    const QString message = QStringLiteral("Fermeture du launcher. é");
    using Log = void (*)(const QString&);
    const Log by_level[] = {vlog::debug, vlog::info, vlog::warning, vlog::error, vlog::critical};
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    by_level[level](message);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QString log = read_log(path);  // flushed at once: readable without closing
    QVERIFY(log.endsWith(kLogEol));
    const QStringList lines = log.chopped(kLogEol.size()).split(kLogEol);
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch match = kStampedLine.match(lines[0]);
    QVERIFY2(match.hasMatch(), qPrintable(lines[0]));
    QCOMPARE(match.captured(2), name);
    QCOMPARE(match.captured(3), message);
    const QDateTime stamp =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
    QVERIFY2(stamp >= before && stamp <= after,
             qPrintable(QStringLiteral("the stamp %1 is the local time of the record, %2 to %3")
                            .arg(match.captured(1), before.toString(Qt::ISODateWithMs),
                                 after.toString(Qt::ISODateWithMs))));
}

void TestLogging::failure_spans_lines() {
    const QString path = dir_.filePath(QStringLiteral("failure.log"));
    vlog::init(path, false);
    vlog::error(QStringLiteral("Erreur installation"),
                std::runtime_error("disque plein\nplus de place"));
    vlog::info(QStringLiteral("suite"));

    const QStringList lines = read_log(path).split(kLogEol, Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(kStampedLine.match(lines[0]).hasMatch());
    QVERIFY(lines[0].endsWith(QStringLiteral(" - [ERROR] - Erreur installation")));
    QCOMPARE(lines[1], QStringLiteral("std::runtime_error: disque plein"));
    QCOMPARE(lines[2], QStringLiteral("plus de place"));
    QVERIFY(lines[3].endsWith(QStringLiteral(" - [INFO] - suite")));
}

void TestLogging::appends_and_never_interleaves() {
    const QString path = dir_.filePath(QStringLiteral("shared.log"));
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray("ligne d'avant é") + kLogEol.toUtf8());
    }
    vlog::init(path, false);
    constexpr int kThreads = 4;
    constexpr int kRecords = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) {
                vlog::info(QStringLiteral("fil %1 enregistrement %2 ").arg(t).arg(i) +
                           QString(40, QLatin1Char('x')));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    QStringList lines = read_log(path).split(kLogEol, Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(), QStringLiteral("ligne d'avant é"));
    QCOMPARE(lines.size(), kThreads * kRecords);
    for (const QString& line : lines) {
        QVERIFY2(
            kStampedLine.match(line).hasMatch() && line.endsWith(QString(40, QLatin1Char('x'))),
            qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
