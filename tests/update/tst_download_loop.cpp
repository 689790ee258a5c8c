#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

#include "core/worker_signals.h"
#include "update/download_loop.h"

namespace {
constexpr qint64 kChunk = 65536;
const QByteArray kFullChunk(kChunk, 'z');
}  // namespace

// The download loop, on a clock the test moves by hand.
class TestDownloadLoop : public QObject {
    Q_OBJECT

    WorkerSignals signals_;
    QBuffer file_;
    double now_ = 0.0;

    DownloadLoop loop(qint64 total, qint64 written = 0, DownloadLoop::Check check = {}) {
        return DownloadLoop(file_, signals_, total, written, std::move(check),
                            [this] { return now_; });
    }
    void feed_at(DownloadLoop& run, double when, int chunks = 1) {
        now_ = when;
        for (int i = 0; i < chunks; ++i) QVERIFY(run.feed(kFullChunk));
    }

private Q_SLOTS:
    void init() {
        now_ = 0.0;
        file_.close();
        file_.setData(QByteArray());
        QVERIFY(file_.open(QIODevice::WriteOnly));
    }

    void texts_data() {
        QTest::addColumn<qint64>("written");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("percentage");
        QTest::addColumn<QString>("expected_speed");
        QTest::newRow("example") << qint64(47) << qint64(100) << 3.47 * 1048576 << "47%"
                                 << "3.47 Mo/s";
        QTest::newRow("truncated") << qint64(999) << qint64(1000) << 1.5 * 1048576 << "99%"
                                   << "1.50 Mo/s";
        QTest::newRow("thirds") << qint64(2) << qint64(3) << 0.0 << "66%"
                                << "0.00 Mo/s";
        QTest::newRow("past the end") << qint64(150) << qint64(100) << 100.0 * 1048576 << "150%"
                                      << "100.00 Mo/s";
    }
    void texts() {
        QFETCH(qint64, written);
        QFETCH(qint64, total);
        QFETCH(double, speed);
        QFETCH(QString, percentage);
        QFETCH(QString, expected_speed);
        QCOMPARE(percentage_text(written, total), percentage);
        QCOMPARE(speed_text(speed), expected_speed);
    }

    // Reports come at least 0.2 s apart, with the mean rate since the previous report.
    void reports_are_throttled() {
        QSignalSpy fractions(&signals_, &WorkerSignals::progress_val_updated);
        QSignalSpy texts(&signals_, &WorkerSignals::progress_text_updated);
        QSignalSpy details(&signals_, &WorkerSignals::progress_detail_updated);
        DownloadLoop run = loop(16 * kChunk);
        feed_at(run, 0.125, 2);
        QCOMPARE(fractions.count(), 0);
        feed_at(run, 0.2);  // 3 chunks in 0.2 s
        feed_at(run, 0.3);
        QCOMPARE(fractions.count(), 1);
        feed_at(run, 0.45);  // 2 chunks in 0.25 s
        QCOMPARE(fractions.count(), 2);
        QCOMPARE(fractions.at(0).at(0).toDouble(), 3.0 / 16);
        QCOMPARE(texts.at(0), QVariantList({"18%", "0.94 Mo/s"}));
        QCOMPARE(fractions.at(1).at(0).toDouble(), 5.0 / 16);
        QCOMPARE(texts.at(1), QVariantList({"31%", "0.50 Mo/s"}));
        // Sizes and time left with each report: 13 chunks at 15 a second, then 11 at a rate
        // that the slower report lowers only a little (at its own rate: 1.375 s).
        QCOMPARE(details.count(), 2);
        QCOMPARE(details.at(0).at(0).toLongLong(), 3 * kChunk);
        QCOMPARE(details.at(0).at(1).toLongLong(), 16 * kChunk);
        QCOMPARE(details.at(0).at(2).toDouble(), 13.0 / 15.0);
        QCOMPARE(details.at(1).at(0).toLongLong(), 5 * kChunk);
        const double left = details.at(1).at(2).toDouble();
        QVERIFY2(left > 11.0 / 15.0 && left < 0.8, qPrintable(QString::number(left)));
        QCOMPARE(file_.data().size(), 5 * kChunk);
        QCOMPARE(run.written(), 5 * kChunk);
    }

    void no_report_without_a_total() {
        QSignalSpy fractions(&signals_, &WorkerSignals::progress_val_updated);
        QSignalSpy texts(&signals_, &WorkerSignals::progress_text_updated);
        DownloadLoop run = loop(0);
        feed_at(run, 1.0);
        feed_at(run, 2.0);
        QCOMPARE(fractions.count() + texts.count(), 0);
        QCOMPARE(run.written(), 2 * kChunk);
    }

    // Resuming at 40 %: the first report shows 41 %, the speed counts this run's bytes only.
    void resume_continues_the_percentage() {
        QSignalSpy texts(&signals_, &WorkerSignals::progress_text_updated);
        DownloadLoop run = loop(100 * kChunk, 40 * kChunk);
        feed_at(run, 0.25);
        QCOMPARE(texts.at(0), QVariantList({"41%", "0.25 Mo/s"}));
    }

    void more_than_announced_passes_one() {
        QSignalSpy fractions(&signals_, &WorkerSignals::progress_val_updated);
        DownloadLoop run = loop(kChunk);
        feed_at(run, 0.1);
        feed_at(run, 0.25);
        QCOMPARE(fractions.at(0).at(0).toDouble(), 2.0);
    }

    // The caller's check runs in front of every chunk, empty ones included.
    void check_stops_before_the_chunk() {
        int checks = 0;
        bool go_on = true;
        DownloadLoop run = loop(10 * kChunk, 0, [&] {
            ++checks;
            return go_on;
        });
        QVERIFY(run.feed(QByteArrayView()));
        QVERIFY(run.feed(kFullChunk));
        go_on = false;
        QVERIFY(!run.feed(kFullChunk));
        QCOMPARE(checks, 3);
        QCOMPARE(run.written(), kChunk);
        QCOMPARE(file_.data().size(), kChunk);
    }

#ifdef Q_OS_LINUX
    // A full disk says so, with the file last.
    void full_disk_says_so() {
        QFile full(QStringLiteral("/dev/full"));
        QVERIFY(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        DownloadLoop run(full, signals_, kChunk, 0);
        try {
            run.feed(kFullChunk);
            QFAIL("the write should fail");
        } catch (const std::runtime_error& failure) {
            QCOMPARE(QString::fromUtf8(failure.what()),
                     QStringLiteral("Espace disque insuffisant (/dev/full)"));
        }
    }
#endif

    void failed_write_throws() {
        file_.close();
        QVERIFY(file_.open(QIODevice::ReadOnly));
        DownloadLoop run = loop(kChunk);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, run.feed(kFullChunk));
    }
};

QTEST_GUILESS_MAIN(TestDownloadLoop)
#include "tst_download_loop.moc"
