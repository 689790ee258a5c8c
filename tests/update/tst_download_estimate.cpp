#include <QTest>

#include "update/download_estimate.h"

namespace {
constexpr qint64 kMiB = 1048576;
}

// The time left and sizes of a download: the words in both languages, and a smoothed rate.
class TestDownloadEstimate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detail_text_data() {
        QTest::addColumn<qint64>("written");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("left");  // negative: unknown
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        const qint64 done = 124 * kMiB / 10;
        QTest::newRow("french") << done << 328 * kMiB << 80.0 << "fr"
                                << "12,4 / 328 Mo - 1 min 20 s";
        QTest::newRow("english") << done << 328 * kMiB << 80.0 << "en"
                                 << "12.4 / 328 MB - 1 min 20 s";
        QTest::newRow("other code reads French") << done << 328 * kMiB << 80.0 << "de"
                                                 << "12,4 / 328 Mo - 1 min 20 s";
        QTest::newRow("seconds rounded up") << kMiB / 2 << 20 * kMiB << 4.2 << "fr"
                                            << "0,5 / 20,0 Mo - 5 s";
        QTest::newRow("hours") << 3 * kMiB << 900 * kMiB << 7384.0 << "en"
                               << "3.0 / 900 MB - 2 h 3 min";
        QTest::newRow("giga, no group separator") << 1536 * kMiB << 4000 * kMiB << 59.0 << "fr"
                                                  << "1,5 / 3,9 Go - 59 s";
        QTest::newRow("unknown time") << 0LL << 328 * kMiB << -1.0 << "en"
                                      << "0.0 / 328 MB";
    }
    void detail_text() {
        QFETCH(qint64, written);
        QFETCH(qint64, total);
        QFETCH(double, left);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        const std::optional<double> seconds = left < 0 ? std::nullopt : std::optional(left);
        QCOMPARE(download_detail_text(written, total, seconds, lang), expected);
    }

    // One slow report among steady ones moves the estimate a little, not to the slow rate; a
    // lasting change is followed within a few seconds.
    void rate_is_smoothed() {
        DownloadEstimate estimate;
        QVERIFY(!estimate.seconds_left(100 * kMiB));
        for (int i = 0; i < 20; ++i) estimate.sample(kMiB / 5, 0.2);  // 1 MiB/s
        QCOMPARE(qRound(*estimate.seconds_left(100 * kMiB)), 100);

        estimate.sample(kMiB / 50, 0.2);  // one report at a tenth of the rate
        const double after_spike = *estimate.seconds_left(100 * kMiB);
        QVERIFY2(after_spike < 110.0, qPrintable(QString::number(after_spike)));

        for (int i = 0; i < 100; ++i) estimate.sample(kMiB / 10, 0.2);  // 0.5 MiB/s for 20 s
        QCOMPARE(qRound(*estimate.seconds_left(100 * kMiB) / 10.0), 20);
    }

    void nothing_arriving_gives_no_time() {
        DownloadEstimate estimate;
        estimate.sample(0, 0.2);
        QVERIFY(!estimate.seconds_left(kMiB));
        estimate.sample(kMiB, 0.0);  // no time passed: not a sample
        QVERIFY(!estimate.seconds_left(kMiB));
    }
};

QTEST_GUILESS_MAIN(TestDownloadEstimate)
#include "tst_download_estimate.moc"
