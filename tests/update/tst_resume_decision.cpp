#include <QTest>
#include <limits>

#include "update/resume_decision.h"

Q_DECLARE_METATYPE(ResumeAction)
Q_DECLARE_METATYPE(HttpsResponseHead)

namespace {

constexpr qint64 kKept = 1000;
constexpr qint64 kSize = 5000;

HttpsResponseHead answer(long status, QByteArray content_range, std::optional<qint64> length,
                         QByteArray etag = "\"v1\"") {
    HttpsResponseHead head;
    head.status = status;
    head.content_range = std::move(content_range);
    head.content_length = length;
    head.etag = std::move(etag);
    return head;
}

}  // namespace

// What an answer to a request for the archive does with the part already on disk.
class TestResumeDecision : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decision_data() {
        QTest::addColumn<HttpsResponseHead>("head");
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<bool>("judged");
        QTest::addColumn<ResumeAction>("action");
        using A = ResumeAction;
        const std::optional<qint64> rest = kSize - kKept;
        const QByteArray to_end = "bytes 1000-4999/5000";
        QTest::newRow("the rest") << answer(206, to_end, rest) << kKept << false << A::Append;
        QTest::newRow("the rest, chunked")
            << answer(206, to_end, {}) << kKept << false << A::Append;
        QTest::newRow("no Content-Range") << answer(206, "", rest) << kKept << false << A::AskWhole;
        QTest::newRow("from before the kept size")
            << answer(206, "bytes 999-4999/5000", kSize - 999) << kKept << false << A::AskWhole;
        QTest::newRow("from after it")
            << answer(206, "bytes 1001-4999/5000", kSize - 1001) << kKept << false << A::AskWhole;
        QTest::newRow("short of the end")
            << answer(206, "bytes 1000-4998/5000", rest) << kKept << false << A::AskWhole;
        QTest::newRow("length not the span")
            << answer(206, to_end, *rest - 1) << kKept << false << A::AskWhole;
        QTest::newRow("size unknown")
            << answer(206, "bytes 1000-4999/*", rest) << kKept << false << A::AskWhole;
        QTest::newRow("signed first byte")
            << answer(206, "bytes +1000-4999/5000", rest) << kKept << false << A::AskWhole;
        QTest::newRow("other validator")
            << answer(206, to_end, rest, "\"v2\"") << kKept << false << A::AskWhole;
        QTest::newRow("weak ETag, no date")
            << answer(206, to_end, rest, "W/\"v1\"") << kKept << false << A::AskWhole;
        QTest::newRow("impossible size")
            << answer(206, "bytes 1000-9223372036854775807/9223372036854775808",
                      std::numeric_limits<qint64>::max())
            << kKept << false << A::AskWhole;
        QTest::newRow("200 to a range") << answer(200, "", kSize) << kKept << false << A::Write;
        QTest::newRow("other success to a range")
            << answer(203, "", kSize) << kKept << false << A::AskWhole;
        QTest::newRow("416 telling the kept size, judged")
            << answer(416, "bytes */1000", {}) << kKept << true << A::AlreadyWhole;
        QTest::newRow("416 telling the kept size, unjudged")
            << answer(416, "bytes */1000", {}) << kKept << false << A::AskWhole;
        QTest::newRow("416 telling another size")
            << answer(416, "bytes */999", {}) << kKept << true << A::AskWhole;
        QTest::newRow("416 telling nothing") << answer(416, "", {}) << kKept << true << A::AskWhole;
        QTest::newRow("500 to a range") << answer(500, "", {}) << kKept << false << A::Refuse;
        QTest::newRow("404 to a range") << answer(404, "", {}) << kKept << true << A::Refuse;
        // Asked whole: the answer is written, or refused; never asked again.
        QTest::newRow("whole") << answer(200, "", kSize) << 0LL << false << A::Write;
        QTest::newRow("whole, as a 206")
            << answer(206, "bytes 0-4999/5000", kSize) << 0LL << false << A::Write;
        QTest::newRow("a part where the whole was asked")
            << answer(206, to_end, rest) << 0LL << false << A::Refuse;
        QTest::newRow("416 where the whole was asked")
            << answer(416, "bytes */0", {}) << 0LL << true << A::Refuse;
        QTest::newRow("503 where the whole was asked")
            << answer(503, "", {}) << 0LL << false << A::Refuse;
    }
    void decision() {
        QFETCH(HttpsResponseHead, head);
        QFETCH(qint64, kept);
        QFETCH(bool, judged);
        QFETCH(ResumeAction, action);
        const KeptPart part{kept, kept > 0 ? QByteArray("\"v1\"") : QByteArray(), judged};
        QCOMPARE(decide_resume(head, part), action);
    }

    // The validator is the strong ETag, else the date; a kept part without one resumes only
    // from an answer without one.
    void validator_data() {
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("last_modified");
        QTest::addColumn<QByteArray>("kept_validator");
        QTest::addColumn<bool>("appended");
        const QByteArray date = "Tue, 01 Dec 2026 10:00:00 GMT";
        QTest::newRow("strong ETag") << QByteArray("\"a\"") << date << QByteArray("\"a\"") << true;
        QTest::newRow("the date beside a strong ETag")
            << QByteArray("\"a\"") << date << date << false;
        QTest::newRow("weak ETag, the date") << QByteArray("W/\"a\"") << date << date << true;
        QTest::newRow("none kept, none sent")
            << QByteArray() << QByteArray() << QByteArray() << true;
        QTest::newRow("none kept, one sent")
            << QByteArray("\"a\"") << QByteArray() << QByteArray() << false;
    }
    void validator() {
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, last_modified);
        QFETCH(QByteArray, kept_validator);
        QFETCH(bool, appended);
        HttpsResponseHead head = answer(206, "bytes 1000-4999/5000", kSize - kKept, etag);
        head.last_modified = last_modified;
        QCOMPARE(decide_resume(head, {kKept, kept_validator, false}) == ResumeAction::Append,
                 appended);
    }
};

QTEST_GUILESS_MAIN(TestResumeDecision)
#include "tst_resume_decision.moc"
