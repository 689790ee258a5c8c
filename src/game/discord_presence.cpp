#include "game/discord_presence.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QScopedValueRollback>
#include <QUuid>
#include <algorithm>
#include <climits>
#include <string_view>

#include "game/platform/pipe_wait.h"

namespace {

bool has_text(const Json& object, const char* key, std::string_view value) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

}  // namespace

QStringList discord_ipc_endpoints(const QProcessEnvironment& environment) {
    QStringList endpoints;
#ifdef Q_OS_WIN
    Q_UNUSED(environment)
    for (int i = 0; i < 10; ++i) {
        endpoints << QStringLiteral("discord-ipc-%1").arg(i);  // QLocalSocket adds \\.\pipe\ itself
    }
#else
    QString base = QStringLiteral("/tmp");
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const QString value = environment.value(QString::fromLatin1(name));
        if (!value.isEmpty()) {
            base = value;
            break;
        }
    }
    // Full paths: QLocalSocket would put a bare name under its own temporary folder.
    const QDir folder(base);
    for (const char* sub : {"", "snap.discord/", "app/com.discordapp.Discord/"}) {
        for (int i = 0; i < 10; ++i) {
            endpoints << QDir::cleanPath(folder.absoluteFilePath(
                QString::fromLatin1(sub) + QStringLiteral("discord-ipc-%1").arg(i)));
        }
    }
#endif
    return endpoints;
}

DiscordPresence::DiscordPresence(QString client_id, QStringList endpoints,
                                 std::chrono::milliseconds patience)
    : client_id_(std::move(client_id)), endpoints_(std::move(endpoints)), patience_(patience) {
    // Once the presence is shown, Discord may still ping: answer, drop the rest.
    QObject::connect(&socket_, &QLocalSocket::readyRead, &socket_, [this] {
        if (!busy_) {
            if (!read_frames()) {
                fail();
            }
            frames_.clear();
        }
    });
}

std::shared_ptr<DiscordPresence> DiscordPresence::create(const QString& client_id) {
    return std::make_shared<DiscordPresence>(
        client_id, discord_ipc_endpoints(QProcessEnvironment::systemEnvironment()));
}

bool DiscordPresence::connect() {
    const QScopedValueRollback busy(busy_, true);
    deadline_ = QDeadlineTimer(patience_);
    ready_ = false;
    for (const QString& endpoint : endpoints_) {
        if (platform::wait_for_free_pipe(endpoint.toStdString(), remaining_ms())) {
            socket_.connectToServer(endpoint);
            if (socket_.waitForConnected(remaining_ms())) {
                break;
            }
            socket_.abort();
        }
        if (deadline_.hasExpired()) {
            break;
        }
    }
    const Json handshake = {{"v", 1}, {"client_id", client_id_.toStdString()}};
    const auto is_ready = [](const Json& frame) {
        return has_text(frame, "cmd", "DISPATCH") && has_text(frame, "evt", "READY");
    };
    if (socket_.state() != QLocalSocket::ConnectedState ||
        !send(discord_ipc::Handshake, QByteArray::fromStdString(handshake.dump())) ||
        !await(is_ready)) {
        fail();
        return false;
    }
    ready_ = true;
    return is_connected();
}

bool DiscordPresence::update_activity(const QString& state, const QString& details,
                                      qint64 start_seconds) {
    if (!is_connected()) {
        return false;
    }
    const QScopedValueRollback busy(busy_, true);
    const std::string nonce = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const Json activity = {{"state", state.toStdString()},
                           {"details", details.toStdString()},
                           {"timestamps", {{"start", start_seconds}}}};
    const Json command = {
        {"cmd", "SET_ACTIVITY"},
        {"args", {{"pid", QCoreApplication::applicationPid()}, {"activity", activity}}},
        {"nonce", nonce}};
    const auto is_answer = [&nonce](const Json& frame) { return has_text(frame, "nonce", nonce); };
    if (!send(discord_ipc::Message, QByteArray::fromStdString(command.dump())) ||
        !await(is_answer)) {
        fail();
        return false;
    }
    return true;
}

bool DiscordPresence::send(quint32 opcode, const QByteArray& payload) {
    if (socket_.state() != QLocalSocket::ConnectedState) {
        return false;
    }
    socket_.write(discord_ipc::frame(opcode, payload));
    while (socket_.bytesToWrite() > 0) {
        if (!socket_.waitForBytesWritten(remaining_ms())) {
            return false;
        }
    }
    return true;
}

bool DiscordPresence::await(const std::function<bool(const Json&)>& wanted) {
    for (;;) {
        // The frames read before the stream ended still count: one read can bring the answer
        // and, after it, what ends the stream.
        const bool going = read_frames();
        while (!frames_.empty()) {
            const Json frame = std::move(frames_.front());
            frames_.pop_front();
            if (has_text(frame, "evt", "ERROR")) {
                return false;
            }
            if (wanted(frame)) {
                if (!going) {
                    fail();
                }
                return true;
            }
        }
        if (!going || socket_.state() != QLocalSocket::ConnectedState || deadline_.hasExpired()) {
            return false;
        }
        socket_.waitForReadyRead(remaining_ms());
    }
}

bool DiscordPresence::read_frames() {
    const auto answer_ping = [this](const QByteArray& payload) {
        const QByteArray answer = discord_ipc::pong(payload, socket_.bytesToWrite());
        if (answer.isEmpty()) {
            return false;
        }
        socket_.write(answer);
        socket_.flush();
        return true;
    };
    return reader_.read(socket_.readAll(), answer_ping, frames_);
}

void DiscordPresence::fail() {
    ready_ = false;
    reader_.clear();
    frames_.clear();
    socket_.abort();
}

int DiscordPresence::remaining_ms() const {
    return static_cast<int>(std::clamp<qint64>(deadline_.remainingTime(), 0, INT_MAX));
}
