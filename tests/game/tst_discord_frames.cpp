// The frame reader on its own: frames arrive in any pieces, a socket's bursts included.
#include <QtTest>
#include <deque>

#include "game/discord_frames.h"

class TestDiscordFrames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void frames_cut_anywhere_read_the_same_data() {
        QTest::addColumn<qsizetype>("piece");
        QTest::newRow("a byte at a time") << qsizetype{1};
        QTest::newRow("seven bytes") << qsizetype{7};
        QTest::newRow("all at once") << qsizetype{1 << 20};
    }
    void frames_cut_anywhere_read_the_same() {
        QFETCH(qsizetype, piece);
        QByteArray stream;
        for (int i = 0; i < 300; ++i) {
            stream += discord_ipc::frame(discord_ipc::Message,
                                         QStringLiteral("{\"n\":%1}").arg(i).toUtf8());
            stream += discord_ipc::frame(discord_ipc::Ping, QByteArray::number(i));
            stream += discord_ipc::frame(discord_ipc::Pong, "{}");
        }
        DiscordFrameReader reader;
        std::deque<Json> messages;
        QByteArrayList pings;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            QVERIFY(reader.read(
                stream.mid(at, piece),
                [&pings](const QByteArray& payload) {
                    pings << payload;
                    return true;
                },
                messages));
        }
        QCOMPARE(messages.size(), size_t{300});
        QCOMPARE(pings.size(), 300);
        for (int i = 0; i < 300; ++i) {
            QCOMPARE(messages[static_cast<size_t>(i)].value("n", -1), i);
            QCOMPARE(pings[i], QByteArray::number(i));
        }
    }

    void the_stream_ends_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ping_answered");
        QTest::newRow("close") << discord_ipc::frame(discord_ipc::Close, "{}") << true;
        QTest::newRow("not JSON") << discord_ipc::frame(discord_ipc::Message, "nope") << true;
        QTest::newRow("too large, header only")
            << discord_ipc::frame(discord_ipc::Message,
                                  QByteArray(DiscordFrameReader::kMaxPayload + 1, ' '))
                   .left(8)
            << true;
        QTest::newRow("refused ping") << discord_ipc::frame(discord_ipc::Ping, "x") << false;
    }
    void the_stream_ends() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ping_answered);
        DiscordFrameReader reader;
        std::deque<Json> messages;
        const auto answer = [ping_answered](const QByteArray&) { return ping_answered; };
        const QByteArray after = discord_ipc::frame(discord_ipc::Message, "{\"late\":1}");
        QVERIFY(!reader.read(bytes + after, answer, messages));
        QVERIFY(messages.empty());
    }
};

QTEST_GUILESS_MAIN(TestDiscordFrames)
#include "tst_discord_frames.moc"
