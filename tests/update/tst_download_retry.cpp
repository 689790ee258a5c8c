#include <QTest>
#include <QTimeZone>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "update/download_retry.h"
#include "update/https_client.h"

using std::chrono::milliseconds;
using std::chrono::seconds;

Q_DECLARE_METATYPE(std::shared_ptr<const std::exception>)

namespace {

using Failure = std::shared_ptr<const std::exception>;

Failure status(long code, QByteArray retry_after = {}) {
    return std::make_shared<HttpStatusFailure>(code, std::move(retry_after),
                                               QStringLiteral("https://h/a.zip"));
}

Failure transport(const char* key) { return std::make_shared<HttpsError>(key, "x"); }

// A retry whose waits only count: the slices slept, the seconds told.
struct Recorded {
    QList<qint64> slices;
    QList<int> told;
    double jitter = 0.0;
    DownloadRetry retry{
        RetryClock{[this](milliseconds slice) { slices << slice.count(); },
                   [this] { return jitter; }, [] { return QDateTime::currentDateTimeUtc(); }},
        [] { return true; }, [this](int left) { told << left; }};

    qint64 slept() const {
        qint64 sum = 0;
        for (const qint64 slice : slices) sum += slice;
        return sum;
    }
};

}  // namespace

// The retries of a download: which failures a moment may mend, how long each wait lasts and
// how it is sliced and told.
class TestDownloadRetry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transient_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("transient");
        for (const long code : {408, 429, 500, 502, 503, 504}) {
            QTest::addRow("%ld", code) << status(code) << true;
        }
        for (const long code : {400, 403, 404, 410, 416, 501, 505}) {
            QTest::addRow("%ld", code) << status(code) << false;
        }
        for (const char* key : {"err_unreachable", "err_timeout", "err_idle", "err_interrupted"}) {
            QTest::newRow(key) << transport(key) << true;
        }
        for (const char* key : {"err_unknown_host", "err_certificate", "err_ca_bundle",
                                "err_not_https", "err_redirects", "err_bad_length"}) {
            QTest::newRow(key) << transport(key) << false;
        }
        // The same reason, not from the archive's answer: no status to judge.
        QTest::newRow("another error answer")
            << Failure(std::make_shared<ReasonedFailure>("err_http", "Réponse HTTP {}", "503"))
            << false;
        QTest::newRow("digest mismatch") << Failure(std::make_shared<std::runtime_error>(
                                                "Archive corrompue (hash SHA-256 différent)"))
                                         << false;
    }
    void transient() {
        QFETCH(Failure, failure);
        QFETCH(bool, transient);
        QCOMPARE(is_transient(*failure), transient);
    }

    void retry_after_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("wait");  // seconds; -1: none
        QTest::newRow("seconds") << QByteArray("7") << 7;
        QTest::newRow("none at all") << QByteArray("0") << 0;
        QTest::newRow("capped") << QByteArray("121") << 120;
        QTest::newRow("too many digits") << QByteArray("99999999999999999999999") << 120;
        QTest::newRow("leading zeros") << QByteArray("000000000000000000000005") << 5;
        QTest::newRow("date in 30 s") << QByteArray("Sun, 03 Jan 2027 06:00:30 GMT") << 30;
        QTest::newRow("date past") << QByteArray("Sun, 03 Jan 2027 05:59:00 GMT") << 0;
        QTest::newRow("date in an hour") << QByteArray("Sun, 03 Jan 2027 07:00:00 GMT") << 120;
        QTest::newRow("negative") << QByteArray("-5") << -1;
        QTest::newRow("fraction") << QByteArray("1.5") << -1;
        QTest::newRow("other date form") << QByteArray("2027-01-03T06:00:30Z") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }
    void retry_after() {
        QFETCH(QByteArray, value);
        QFETCH(int, wait);
        const QDateTime now(QDate(2027, 1, 3), QTime(6, 0), QTimeZone::utc());
        const std::optional<seconds> asked = retry_after_wait(value, now);
        QCOMPARE(asked ? static_cast<int>(asked->count()) : -1, wait);
    }

    // 2, 4, 8, 16, 32 s, a tenth either way at most.
    void backoff() {
        const QList<qint64> base = {2000, 4000, 8000, 16000, 32000};
        for (int retry = 0; retry < 5; ++retry) {
            QCOMPARE(backoff_wait(retry, 0.0).count(), base[retry]);
            QCOMPARE(backoff_wait(retry, -1.0).count(), base[retry] * 9 / 10);
            QCOMPARE(backoff_wait(retry, 1.0).count(), base[retry] * 11 / 10);
        }
    }

    // A wait goes by in slices of a quarter second at most, telling each whole second left,
    // then 0 as the next try begins; the server's Retry-After replaces the back-off.
    void wait_is_sliced_and_told() {
        Recorded r;
        r.jitter = 0.5;
        QCOMPARE(r.retry.after_failure(*status(500), false), DownloadRetry::Turn::Retry);
        QCOMPARE(r.slept(), 2100);
        QCOMPARE(r.slices, QList<qint64>({250, 250, 250, 250, 250, 250, 250, 250, 100}));
        QCOMPARE(r.told, QList<int>({3, 2, 1, 0}));

        r.slices.clear();
        r.told.clear();
        QCOMPARE(r.retry.after_failure(*status(503, "3"), false), DownloadRetry::Turn::Retry);
        QCOMPARE(r.slept(), 3000);
        QCOMPARE(r.told, QList<int>({3, 2, 1, 0}));
    }

    // Five retries in a row that bring nothing, then the failure is the download's; a try that
    // brought bytes starts again from the shortest wait. A failure no moment mends is given up
    // at once.
    void five_retries_without_progress() {
        Recorded r;
        QList<qint64> waits;
        for (int retry = 0; retry < DownloadRetry::kRetries; ++retry) {
            QCOMPARE(r.retry.after_failure(*transport("err_interrupted"), false),
                     DownloadRetry::Turn::Retry);
            waits << r.slept();
            r.slices.clear();
        }
        QCOMPARE(waits, QList<qint64>({2000, 4000, 8000, 16000, 32000}));
        QCOMPARE(r.retry.after_failure(*status(502), false), DownloadRetry::Turn::GiveUp);
        QCOMPARE(r.retry.after_failure(*status(502), true), DownloadRetry::Turn::Retry);
        QCOMPARE(r.slept(), 2000);
        r.slices.clear();
        QCOMPARE(r.retry.after_failure(*status(404), true), DownloadRetry::Turn::GiveUp);
        QVERIFY(r.slices.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDownloadRetry)
#include "tst_download_retry.moc"
