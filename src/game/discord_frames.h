#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <deque>
#include <functional>

#include "core/json_file.h"

// Discord's local IPC framing: an opcode and a payload length (little-endian, 32 bits each),
// then the payload; a message's payload is one JSON object.
namespace discord_ipc {

enum Opcode : quint32 { Handshake = 0, Message = 1, Close = 2, Ping = 3, Pong = 4 };

QByteArray frame(quint32 opcode, const QByteArray& payload);

// Answers to pings that the peer leaves unread: past this it is flooding, not Discord.
inline constexpr qint64 kMaxUnsent = 64 * 1024;

// The pong frame answering a ping's `payload` while `unsent` bytes still wait to be sent, or
// an empty array when the peer is flooding and is to be dropped.
QByteArray pong(const QByteArray& payload, qint64 unsent);

}  // namespace discord_ipc

// Cuts the bytes a peer sends into frames, whatever pieces they arrive in.
class DiscordFrameReader {
public:
    // Discord's own frames are a few kilobytes; a peer announcing more is not Discord (a larger
    // message would also hold the UI thread in its parse).
    static constexpr quint32 kMaxPayload = 16 * 1024;

    // Adds `bytes` and handles every frame now complete: a message's object goes to the end of
    // `messages`, a ping's payload to `answer_ping` (which says false to drop the peer).
    // False, and the stream is over, on a close frame, a payload too large, a message that is
    // not a JSON object within the reader's limits, or a refused ping.
    bool read(const QByteArray& bytes, const std::function<bool(const QByteArray&)>& answer_ping,
              std::deque<Json>& messages);
    // Forgets a partial frame, for the next connection.
    void clear() { buffer_.clear(); }

private:
    QByteArray buffer_;
};
