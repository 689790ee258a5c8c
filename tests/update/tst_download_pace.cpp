// The speed limit's token bucket on a clock that only its own waits move: the pace of each
// limit, a change or a stop seen at the next slice of a wait, the short burst after a quiet
// moment; then a real download from the test server whose limit or state changes mid-way,
// judged by the bucket's own account.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>

#include "core/worker_signals.h"
#include "support/https_test_server.h"
#include "update/archive_download.h"
#include "update/download_pace.h"
#include "update/https_client.h"
#include "zip_fixture.h"

Q_DECLARE_METATYPE(DownloadState)

namespace {

constexpr qint64 kMebibyte = 1048576;
constexpr double kEpsilon = 1e-6;

// The clock and the sleep of a pace: time passes only while it waits. `after_sleep` runs after
// each wait, as the player's clicks would land meanwhile.
struct FakeTime {
    double now = 0.0;
    double longest_wait = 0.0;
    std::function<void()> after_sleep;

    DownloadPace pace(const std::atomic<int>& limit) {
        return DownloadPace(
            limit, [this] { return now; },
            [this](double seconds) {
                now += seconds;
                longest_wait = std::max(longest_wait, seconds);
                if (after_sleep) after_sleep();
            });
    }
};

// Each span let through what its limit allows over its length, to within a piece's rounding.
bool spans_hold_their_limits(const std::vector<DownloadPace::Span>& account) {
    for (const DownloadPace::Span& span : account) {
        const double allowed = span.limit * static_cast<double>(kMebibyte) * span.seconds;
        if (std::abs(static_cast<double>(span.bytes) - allowed) > 1024.0) return false;
    }
    return true;
}

qint64 bytes_of(const std::vector<DownloadPace::Span>& account) {
    qint64 bytes = 0;
    for (const DownloadPace::Span& span : account) bytes += span.bytes;
    return bytes;
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestDownloadPace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { https_global_init(); }

    void each_limit_holds_its_pace_data() {
        QTest::addColumn<int>("limit");
        QTest::newRow("1 Mo/s") << 1;
        QTest::newRow("5 Mo/s") << 5;
        QTest::newRow("20 Mo/s") << 20;
    }
    void each_limit_holds_its_pace() {
        QFETCH(int, limit);
        const std::atomic<int> in_force{limit};
        FakeTime time;
        DownloadPace pace = time.pace(in_force);
        for (int piece = 0; piece < 3 * 64; ++piece) pace.take(16384, {});
        QVERIFY(std::abs(time.now - 3.0 / limit) < kEpsilon);
        QVERIFY(time.longest_wait <= DownloadPace::kSlice + kEpsilon);
        const std::vector<DownloadPace::Span> account = pace.take_account();
        QCOMPARE(account.size(), std::size_t{1});
        QCOMPARE(account[0].limit, limit);
        QCOMPARE(account[0].bytes, 3 * kMebibyte);
        QVERIFY(std::abs(account[0].seconds - 3.0 / limit) < kEpsilon);
    }

    void no_limit_never_waits() {
        const std::atomic<int> none{0};
        FakeTime time;
        DownloadPace pace = time.pace(none);
        for (int piece = 0; piece < 100; ++piece) pace.take(kMebibyte, {});
        QCOMPARE(time.now, 0.0);
        QVERIFY(pace.take_account().empty());
    }

    // A piece of 4 MiB owed when the limit changes at 0.5 s: the rest goes at the new limit from
    // the next slice on; lifted, the wait ends there.
    void a_change_applies_at_the_next_slice_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("then");
        QTest::newRow("raised") << 1 << 4;
        QTest::newRow("lowered") << 4 << 1;
        QTest::newRow("lifted") << 1 << 0;
    }
    void a_change_applies_at_the_next_slice() {
        QFETCH(int, first);
        QFETCH(int, then);
        std::atomic<int> limit{first};
        FakeTime time;
        double changed_at = -1.0;
        time.after_sleep = [&] {
            if (changed_at < 0.0 && time.now >= 0.5 - kEpsilon) {
                limit = then;
                changed_at = time.now;
            }
        };
        DownloadPace pace = time.pace(limit);
        pace.take(4 * kMebibyte, {});
        QVERIFY(std::abs(changed_at - 0.5) < kEpsilon);
        const double paid = changed_at * first * kMebibyte;
        const double end =
            then > 0 ? changed_at + (4 * kMebibyte - paid) / (then * kMebibyte) : changed_at;
        QVERIFY2(std::abs(time.now - end) < kEpsilon, qPrintable(QString::number(time.now)));
        QVERIFY(time.longest_wait <= DownloadPace::kSlice + kEpsilon);
        const std::vector<DownloadPace::Span> account = pace.take_account();
        QCOMPARE(account.size(), then > 0 ? std::size_t{2} : std::size_t{1});
        QCOMPARE(account[0].limit, first);
        QVERIFY(std::abs(static_cast<double>(account[0].bytes) - paid) <= 1.0);
        QVERIFY(spans_hold_their_limits(account));
    }

    // A pause or a cancel seen by the check ends the wait at the next slice; what is owed is
    // paid before the next piece goes.
    void a_stop_ends_the_wait_within_a_slice() {
        const std::atomic<int> limit{1};
        FakeTime time;
        int asked = 0;
        const auto go_on = [&] {
            ++asked;
            return time.now < 0.3;
        };
        DownloadPace pace = time.pace(limit);
        pace.take(2 * kMebibyte, go_on);
        QVERIFY(time.now >= 0.3 - kEpsilon && time.now <= 0.3 + DownloadPace::kSlice);
        QVERIFY(asked > 1);
        pace.take(1, {});
        QVERIFY(std::abs(time.now - (2.0 + 1.0 / kMebibyte)) < kEpsilon);
    }

    // Quiet for ten seconds (the network slower than the limit), the bucket saves only a tenth
    // of a second of it: the next megabyte still waits 0.9 s.
    void a_quiet_moment_saves_a_short_burst() {
        const std::atomic<int> limit{1};
        FakeTime time;
        DownloadPace pace = time.pace(limit);
        pace.take(kMebibyte, {});
        QVERIFY(std::abs(time.now - 1.0) < kEpsilon);
        time.now += 10.0;
        pace.take(kMebibyte, {});
        QVERIFY(std::abs(time.now - (11.0 + 1.0 - DownloadPace::kBurst)) < kEpsilon);
    }

    // A real download of 4 MiB at 1 Mo/s: at 1.5 s of its clock the player raises the limit,
    // pauses or cancels. The download goes on at the new limit, or stops within a slice with
    // what came in the file.
    void a_running_download_follows_the_player_data() {
        QTest::addColumn<int>("then");
        QTest::addColumn<DownloadState>("state");
        QTest::addColumn<int>("end");
        QTest::newRow("raised") << 2 << DownloadState::Downloading << int(DownloadEnd::Completed);
        QTest::newRow("paused") << 1 << DownloadState::Paused << int(DownloadEnd::Paused);
        QTest::newRow("cancelled") << 1 << DownloadState::Idle << int(DownloadEnd::Cancelled);
    }
    void a_running_download_follows_the_player() {
        QFETCH(int, then);
        QFETCH(DownloadState, state);
        QFETCH(int, end);
        const QByteArray body = noise(4 * kMebibyte, 26);
        HttpsTestServer server;
        server.on_get("/jeu/archive.zip", test_answers::serve_bytes(body));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("maj_temp.zip"));

        std::atomic<int> limit{1};
        std::atomic<DownloadState> download_state{DownloadState::Downloading};
        FakeTime time;
        double changed_at = -1.0;
        time.after_sleep = [&] {
            if (changed_at < 0.0 && time.now >= 1.5 - kEpsilon) {
                limit = then;
                download_state = state;
                changed_at = time.now;
            }
        };
        DownloadPace pace = time.pace(limit);
        WorkerSignals signals;
        const QString url = server.url(QStringLiteral("/jeu/archive.zip"));
        const ArchiveDownload download{.archive_path = path,
                                       .ca_bundle = server.ca_file(),
                                       .address = [&] { return std::optional(url); },
                                       .pace = &pace};
        const DownloadResult result = download_archive(download, download_state, signals);

        QCOMPARE(int(result.end), end);
        const std::vector<DownloadPace::Span> account = pace.take_account();
        QVERIFY(spans_hold_their_limits(account));
        QVERIFY(time.longest_wait <= DownloadPace::kSlice + kEpsilon);
        const QByteArray written = read(path);
        QCOMPARE(bytes_of(account), qint64(written.size()));
        QVERIFY(written == body.left(written.size()));
        if (state == DownloadState::Downloading) {
            QVERIFY(written == body);
            QCOMPARE(account.size(), std::size_t{2});
            QCOMPARE(account[1].limit, 2);
            // 1.5 MiB in the first 1.5 s, the rest at 2 Mo/s.
            QVERIFY(std::abs(time.now - (1.5 + 2.5 / 2)) < 0.01);
        } else {
            QCOMPARE(account.size(), std::size_t{1});
            QVERIFY(time.now <= changed_at + DownloadPace::kSlice + kEpsilon);
            QVERIFY(written.size() < body.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestDownloadPace)
#include "tst_download_pace.moc"
