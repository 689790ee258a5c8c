// The Discord presence client against a fake Discord listening on a real local socket (a named
// pipe on Windows).
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include "fake_discord.h"
#include "game/discord_presence.h"

using Behaviour = FakeDiscord::Behaviour;

class TestDiscordPresence : public QObject {
    Q_OBJECT

private:
    QTemporaryDir run_dir_;

    QStringList endpoints() const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run_dir_.path());
        return discord_ipc_endpoints(environment);
    }

    // Where the fake Discord listens for `endpoint`: the named pipe of that name on Windows,
    // the socket in the run folder elsewhere.
    QString listen_at(const QString& endpoint) const {
#ifdef Q_OS_WIN
        return endpoint;
#else
        const QString path = run_dir_.filePath(endpoint);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
#endif
    }

private Q_SLOTS:
    void endpoints_follow_the_first_temporary_folder_set_data() {
        QTest::addColumn<QStringList>("variables");  // NAME=value
        QTest::addColumn<QString>("base");
        QTest::newRow("runtime folder first")
            << QStringList{"XDG_RUNTIME_DIR=/run/user/7", "TMPDIR=/var/tmp"} << "/run/user/7";
        QTest::newRow("TMPDIR") << QStringList{"TMPDIR=/var/tmp", "TMP=/t"} << "/var/tmp";
        QTest::newRow("TMP") << QStringList{"TMP=/t", "TEMP=/u"} << "/t";
        QTest::newRow("TEMP") << QStringList{"TEMP=/u"} << "/u";
        QTest::newRow("empty values skipped")
            << QStringList{"XDG_RUNTIME_DIR=", "TMPDIR=", "TMP=/t/"} << "/t";
        QTest::newRow("none set") << QStringList{} << "/tmp";
    }
    void endpoints_follow_the_first_temporary_folder_set() {
#ifdef Q_OS_WIN
        QSKIP("Windows uses the named pipes discord-ipc-0 to -9");
#endif
        QFETCH(QStringList, variables);
        QFETCH(QString, base);
        QProcessEnvironment environment;
        for (const QString& variable : variables) {
            environment.insert(variable.section(QLatin1Char('='), 0, 0),
                               variable.section(QLatin1Char('='), 1));
        }
        const QStringList found = discord_ipc_endpoints(environment);
        QCOMPARE(found.size(), 30);
        QCOMPARE(found.at(0), base + "/discord-ipc-0");
        QCOMPARE(found.at(9), base + "/discord-ipc-9");
        QCOMPARE(found.at(10), base + "/snap.discord/discord-ipc-0");
        QCOMPARE(found.at(29), base + "/app/com.discordapp.Discord/discord-ipc-9");
    }

    void handshake_ping_and_activity_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("first socket") << "discord-ipc-0";
        QTest::newRow("later socket") << "discord-ipc-4";
        QTest::newRow("snap package") << "snap.discord/discord-ipc-0";
        QTest::newRow("flatpak package") << "app/com.discordapp.Discord/discord-ipc-2";
    }
    void handshake_ping_and_activity() {
        QFETCH(QString, endpoint);
#ifdef Q_OS_WIN
        if (endpoint.contains(QLatin1Char('/'))) {
            QSKIP("Windows' Discord has no package folders");
        }
#endif
        FakeDiscord discord(listen_at(endpoint), Behaviour::Answer);
        QVERIFY(discord.listening());

        DiscordPresence presence(QStringLiteral("123456789"), endpoints());
        QVERIFY(presence.connect());
        QVERIFY(presence.is_connected());
        QCOMPARE(discord.handshakes(), QList<Json>{Json({{"v", 1}, {"client_id", "123456789"}})});
        QCOMPARE(discord.pongs(), QList<QByteArray>{FakeDiscord::kPingPayload});

        QVERIFY(presence.update_activity(QStringLiteral("Joue"), QStringLiteral("Kalimor é"),
                                         1700000000));
        QCOMPARE(discord.activities().size(), 1);
        const Json command = discord.activities().constFirst();
        QCOMPARE(command["args"]["pid"].get<qint64>(), QCoreApplication::applicationPid());
        QCOMPARE(command["args"]["activity"], Json({{"state", "Joue"},
                                                    {"details", "Kalimor é"},
                                                    {"timestamps", {{"start", 1700000000}}}}));
        QVERIFY(!command["nonce"].get<std::string>().empty());
        QVERIFY(presence.is_connected());
    }

    // A peer that floods pings and reads none of the answers is dropped once they pile up, and
    // a close frame ends the connection; neither undoes an answer read just before it (a pipe
    // brings them in one read): the update took, and the connection goes.
    void answer_read_with_the_end_counts_data() {
        QTest::addColumn<int>("behaviour");
        QTest::newRow("a close frame") << int(Behaviour::AnswerThenClose);
        QTest::newRow("a ping flood") << int(Behaviour::PingFlood);
    }
    void answer_read_with_the_end_counts() {
        QFETCH(int, behaviour);
        FakeDiscord discord(listen_at(QStringLiteral("discord-ipc-0")),
                            static_cast<Behaviour>(behaviour));
        QVERIFY(discord.listening());
        DiscordPresence presence(QStringLiteral("123456789"), endpoints());
        QVERIFY(presence.connect());
        QVERIFY(presence.update_activity(QStringLiteral("Joue"), QStringLiteral("x"), 1));
        QTRY_VERIFY_WITH_TIMEOUT(!presence.is_connected(), 10000);
    }

    void failures_are_reported_not_raised_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("connects");
        QTest::newRow("no Discord running") << false << 0 << false;
        QTest::newRow("never answers") << true << int(Behaviour::Silent) << false;
        QTest::newRow("close frame") << true << int(Behaviour::CloseOnHandshake) << false;
        QTest::newRow("error event") << true << int(Behaviour::ErrorOnHandshake) << false;
        QTest::newRow("oversized frame") << true << int(Behaviour::OversizedFrame) << false;
        QTest::newRow("a frame beyond any answer's size")
            << true << int(Behaviour::LargeReady) << false;
        QTest::newRow("activity refused") << true << int(Behaviour::ErrorOnActivity) << true;
    }
    void failures_are_reported_not_raised() {
        QFETCH(bool, server);
        QFETCH(int, behaviour);
        QFETCH(bool, connects);
        std::optional<FakeDiscord> discord;
        if (server) {
            discord.emplace(listen_at(QStringLiteral("discord-ipc-0")),
                            static_cast<Behaviour>(behaviour));
            QVERIFY(discord->listening());
        }
        DiscordPresence presence(QStringLiteral("123456789"), endpoints());
        QCOMPARE(presence.connect(), connects);
        QVERIFY(!presence.update_activity(QStringLiteral("Playing"), QStringLiteral("x"), 1));
        QVERIFY(!presence.is_connected());
    }
};

QTEST_GUILESS_MAIN(TestDiscordPresence)
#include "tst_discord_presence.moc"
