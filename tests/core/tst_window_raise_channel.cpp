// The channel a second start asks the first instance through, with two real endpoints: the
// listening channel on this test's event loop, the asking one on a thread of its own, as the
// second process would block. Only the fixed line is answered; nobody listening, another
// user's channel or a silent listener leave the ask unanswered, and the second start's log
// says which way it ended.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <optional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/platform/process_info.h"
#include "core/startup.h"
#include "core/window_raise_channel.h"
#include "support/test_environment.h"

using namespace std::chrono_literals;

namespace {

// A guard name of this test run alone: suites of two presets may run at once.
QString guard(const char* name) {
    return QStringLiteral("Local\\Vantrel.Test.%1.%2")
        .arg(QLatin1String(name))
        .arg(QCoreApplication::applicationPid());
}

// Runs `ask` on a thread while this one serves the channel; its result.
template <typename Ask>
auto asked(Ask ask) {
    auto done = std::async(std::launch::async, ask);
    const bool ended =
        QTest::qWaitFor([&] { return done.wait_for(0s) == std::future_status::ready; }, 20000);
    if (!ended) {
        qFatal("the ask never ended");
    }
    return done.get();
}

// What a raw client gets back for `line`: the answer's bytes until the channel closes.
QByteArray answer_to(const QString& name, const QByteArray& line) {
    return asked([name, line] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(5000)) {
            return QByteArray("<not connected>");
        }
        socket.write(line);
        socket.flush();
        QByteArray answer;
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000)) {
            answer += socket.readAll();
        }
        return answer + socket.readAll();
    });
}

// XDG_RUNTIME_DIR set (or unset, for an empty value) for the test's time.
class RuntimeDir {
public:
    explicit RuntimeDir(const QString& path) {
        if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
            saved_ = qgetenv("XDG_RUNTIME_DIR");
        }
        if (path.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
        }
    }
    ~RuntimeDir() {
        if (saved_) {
            qputenv("XDG_RUNTIME_DIR", *saved_);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;

private:
    std::optional<QByteArray> saved_;
};

}  // namespace

class TestWindowRaiseChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The guard's name without its namespace, then the user's digest: one user, one channel.
    void name_is_the_guards_and_the_users() {
        const RuntimeDir none{QString()};  // the name alone, in the shared temporary folder
        const QString name =
            WindowRaiseChannel::name_for(QStringLiteral("Local\\Vantrel.Guard"), "1000");
        QCOMPARE(name,
                 QStringLiteral("Vantrel.Guard.") +
                     QCryptographicHash::hash("1000", QCryptographicHash::Sha256).toHex().left(16));
        QVERIFY(name != WindowRaiseChannel::name_for(QStringLiteral("Local\\Vantrel.Guard"),
                                                     QStringLiteral("1001")));
        QCOMPARE(WindowRaiseChannel(QStringLiteral("Local\\Vantrel.Guard")).name(),
                 WindowRaiseChannel::name_for(QStringLiteral("Local\\Vantrel.Guard"),
                                              QString::fromStdString(platform::user_identity())));
        QVERIFY(!platform::user_identity().empty());
    }

    // The first instance answers each ask, once its window was asked forward; the second
    // start logs that the window comes forward.
    void ask_is_answered() {
        TestEnvironment test_env;
        WindowRaiseChannel first(guard("answered"));
        QVERIFY(first.listen());
        QSignalSpy raised(&first, &WindowRaiseChannel::raise_requested);
        const WindowRaiseChannel second(guard("answered"));

        QVERIFY(asked([&] { return second.ask_to_raise(); }));
        QCOMPARE(raised.count(), 1);
        asked([&] {
            leave_to_first_instance(second);
            return true;
        });
        QCOMPARE(raised.count(), 2);
        QVERIFY2(test_env.log().contains(
                     QStringLiteral("Launcher déjà ouvert : sa fenêtre est ramenée au premier "
                                    "plan, ce démarrage s'arrête")),
                 qPrintable(test_env.log()));
    }

    // The first instance listens once its window is mapped: a second start that came sooner
    // tries again until then.
    void ask_before_listening_is_answered() {
        TestEnvironment test_env;
        WindowRaiseChannel first(guard("late"));
        QSignalSpy raised(&first, &WindowRaiseChannel::raise_requested);
        const WindowRaiseChannel second(guard("late"));
        auto ask = std::async(std::launch::async, [&second] { return second.ask_to_raise(); });
        QTest::qWait(150);  // its first tries find nobody
        QVERIFY(ask.wait_for(0s) == std::future_status::timeout);
        QVERIFY(first.listen());
        QVERIFY(QTest::qWaitFor([&] { return ask.wait_for(0s) == std::future_status::ready; }));
        QVERIFY(ask.get());
        QCOMPARE(raised.count(), 1);
    }

    void unanswered_asks_data() {
        QTest::addColumn<QString>("listener");
        QTest::newRow("nobody listens") << "none";
        QTest::newRow("the channel of another user") << "other user";
        QTest::newRow("a listener that never answers") << "silent";
        QTest::newRow("a listener that answers another line") << "other answer";
    }
    // The second start gives up after its wait and ends as it did without the channel.
    void unanswered_asks() {
        QFETCH(QString, listener);
        TestEnvironment test_env;
        const WindowRaiseChannel second(guard("unanswered"));
        QLocalServer server;
        if (listener == QStringLiteral("other user")) {
            QVERIFY(server.listen(
                WindowRaiseChannel::name_for(guard("unanswered"), QStringLiteral("someone"))));
        } else if (listener != QStringLiteral("none")) {
            QLocalServer::removeServer(second.name());
            QVERIFY(server.listen(second.name()));
            connect(&server, &QLocalServer::newConnection, &server, [&server, listener] {
                QLocalSocket* socket = server.nextPendingConnection();
                if (listener == QStringLiteral("other answer")) {
                    socket->write("VantrelLauncher: busy\n");
                }
            });
        }

        QVERIFY(!asked([&] { return second.ask_to_raise(300ms); }));
        asked([&] {
            leave_to_first_instance(second);
            return true;
        });
        QVERIFY2(test_env.log().contains(QStringLiteral("Launcher déjà ouvert : ce démarrage "
                                                        "s'arrête")),
                 qPrintable(test_env.log()));
        QVERIFY(!test_env.log().contains(QStringLiteral("ramenée au premier plan")));
    }

    void other_lines_are_dropped_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("another line") << QByteArray("VantrelLauncher: quit\n");
        QTest::newRow("the line and more") << QByteArray("VantrelLauncher: raise\nmore\n");
        QTest::newRow("a line that never ends") << QByteArray(100, 'x');
    }
    void other_lines_are_dropped() {
        QFETCH(QByteArray, line);
        WindowRaiseChannel first(guard("dropped"));
        QVERIFY(first.listen());
        QSignalSpy raised(&first, &WindowRaiseChannel::raise_requested);

        QCOMPARE(answer_to(first.name(), line), QByteArray());
        QCOMPARE(raised.count(), 0);
        QCOMPARE(answer_to(first.name(), "VantrelLauncher: raise\n"),
                 QByteArray("VantrelLauncher: raised\n"));
        QCOMPARE(raised.count(), 1);
    }

#ifndef Q_OS_WIN
    // The socket file is the user's alone, and one left by an instance that ended without
    // closing it does not stop the next first instance.
    void socket_is_the_users_alone() {
        const RuntimeDir none{QString()};  // the shared temporary folder
        const WindowRaiseChannel named(guard("file"));
        const QString path = QDir::tempPath() + QLatin1Char('/') + named.name();
        TestEnvironment::write(path, "left by a crash");
        WindowRaiseChannel first(guard("file"));
        QVERIFY(first.listen());
        const QFileInfo socket(path);
        QVERIFY(!socket.isFile());  // the socket took its place
        QCOMPARE(socket.permissions() &
                     ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                       QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::Permissions());
        QVERIFY(asked([&] { return named.ask_to_raise(); }));
    }

    void address_data() {
        QTest::addColumn<QString>("folder");  // what XDG_RUNTIME_DIR names
        QTest::addColumn<bool>("inside");     // the channel is made in it
        QTest::newRow("a folder of the user's alone") << "private" << true;
        QTest::newRow("not set") << "" << false;
        QTest::newRow("a folder others may read") << "0755" << false;
        QTest::newRow("a folder the group may enter") << "0710" << false;
        QTest::newRow("a folder of another user") << "other user" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("missing") << "missing" << false;
    }
    // In a runtime folder of the user's alone no other user can take the channel's name first;
    // anywhere else the channel stays in the shared temporary folder.
    void address() {
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        QTemporaryDir root;
        const QString runtime = folder.isEmpty() ? QString() : root.filePath("runtime");
        if (folder == QStringLiteral("file")) {
            TestEnvironment::write(runtime, "not a folder");
        } else if (folder != QStringLiteral("missing") && !folder.isEmpty()) {
            QVERIFY(QDir().mkdir(runtime));
            const int bits = folder.startsWith('0') ? folder.toInt(nullptr, 8) : 0700;
            QCOMPARE(chmod(QFile::encodeName(runtime).constData(), static_cast<mode_t>(bits)), 0);
            if (folder == QStringLiteral("other user")) {
                if (geteuid() != 0) {
                    QSKIP("giving a folder to another user needs root");
                }
                QCOMPARE(chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
            }
        }
        const RuntimeDir set(runtime);
        WindowRaiseChannel first(guard("address"));
        const QString bare = WindowRaiseChannel::name_for(
            guard("address"), QString::fromStdString(platform::user_identity()));
        QCOMPARE(first.name(), inside ? runtime + QLatin1Char('/') + bare : bare);
        QVERIFY(first.listen());
        const QString shared = QDir::tempPath() + QLatin1Char('/') + bare;
        QCOMPARE(QFileInfo::exists(shared), !inside);
        QCOMPARE(QFileInfo::exists(runtime + QLatin1Char('/') + bare), inside);

        QSignalSpy raised(&first, &WindowRaiseChannel::raise_requested);
        const WindowRaiseChannel second(guard("address"));
        QVERIFY(asked([&] { return second.ask_to_raise(); }));
        QCOMPARE(raised.count(), 1);
    }
#endif
};

QTEST_GUILESS_MAIN(TestWindowRaiseChannel)
#include "tst_window_raise_channel.moc"
