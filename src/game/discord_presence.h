#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "core/json_file.h"
#include "game/discord_frames.h"

class QProcessEnvironment;

// Where a running Discord application listens, in the order to try: on Windows its named pipes
// "discord-ipc-0" to "-9"; elsewhere sockets of those names under the first of XDG_RUNTIME_DIR,
// TMPDIR, TMP and TEMP that `environment` sets (else /tmp), directly and in the folders of its
// snap and flatpak packages.
QStringList discord_ipc_endpoints(const QProcessEnvironment& environment);

// Rich presence over Discord's local IPC, spoken by the launcher itself. Connecting and
// updating wait for Discord at most `patience` in all, counted from connect(), so a Discord
// that hangs never holds the game back. Failures are only reported as false: the presence is a
// nicety, and nothing about it is logged. Lives on the UI thread.
class DiscordPresence {
public:
    static constexpr std::chrono::milliseconds kPatience{1000};

    DiscordPresence(QString client_id, QStringList endpoints,
                    std::chrono::milliseconds patience = kPatience);
    DiscordPresence(const DiscordPresence&) = delete;
    DiscordPresence& operator=(const DiscordPresence&) = delete;

    // A client for this machine's Discord.
    static std::shared_ptr<DiscordPresence> create(const QString& client_id);

    // Handshake with the first endpoint that accepts; true once Discord reports READY.
    bool connect();
    // Shows the activity; true once Discord has accepted it.
    bool update_activity(const QString& state, const QString& details, qint64 start_seconds);

    bool is_connected() const { return ready_ && socket_.state() == QLocalSocket::ConnectedState; }

private:
    bool send(quint32 opcode, const QByteArray& payload);
    // Reads frames until `wanted` accepts one. False on a close frame, an "ERROR" event, a
    // malformed frame, a lost connection or the end of the patience, unless the wanted frame
    // came before it: then true, and the connection is dropped.
    bool await(const std::function<bool(const Json&)>& wanted);
    // Moves the JSON of the complete frames received so far into `frames_`, answering pings on
    // the way. False on a close frame or on bytes that are not a frame.
    bool read_frames();
    void fail();
    int remaining_ms() const;

    QString client_id_;
    QStringList endpoints_;
    std::chrono::milliseconds patience_;
    QDeadlineTimer deadline_;
    DiscordFrameReader reader_;
    std::deque<Json> frames_;
    bool ready_ = false;
    bool busy_ = false;    // inside connect() or update_activity(), which read frames themselves
    QLocalSocket socket_;  // last: destroyed first, before the state its handler uses
};
