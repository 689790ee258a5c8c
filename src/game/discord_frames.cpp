#include "game/discord_frames.h"

#include <QtEndian>
#include <exception>

namespace {

constexpr qsizetype kHeaderSize = 8;

}  // namespace

QByteArray discord_ipc::frame(quint32 opcode, const QByteArray& payload) {
    QByteArray bytes(kHeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(opcode, bytes.data());
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), bytes.data() + 4);
    return bytes + payload;
}

QByteArray discord_ipc::pong(const QByteArray& payload, qint64 unsent) {
    return unsent > kMaxUnsent ? QByteArray() : frame(Pong, payload);
}

bool DiscordFrameReader::read(const QByteArray& bytes,
                              const std::function<bool(const QByteArray&)>& answer_ping,
                              std::deque<Json>& messages) {
    buffer_ += bytes;
    qsizetype at = 0;
    bool going = true;
    while (going && buffer_.size() - at >= kHeaderSize) {
        const auto opcode = qFromLittleEndian<quint32>(buffer_.constData() + at);
        const auto length = qFromLittleEndian<quint32>(buffer_.constData() + at + 4);
        if (length > kMaxPayload) {
            going = false;
            break;
        }
        if (buffer_.size() - at - kHeaderSize < static_cast<qsizetype>(length)) {
            break;
        }
        const QByteArray payload = buffer_.mid(at + kHeaderSize, length);
        at += kHeaderSize + static_cast<qsizetype>(length);
        switch (opcode) {
            case discord_ipc::Ping: going = answer_ping(payload); break;
            case discord_ipc::Close: going = false; break;
            case discord_ipc::Message: try { messages.push_back(parse_json_object(payload));
                } catch (const std::exception&) {
                    going = false;
                }
                break;
            default: break;  // a pong, or a handshake Discord would never send: nothing to answer
        }
    }
    // One removal per read, not one per frame: a burst of small frames stays linear.
    buffer_.remove(0, at);
    if (!going) {
        buffer_.clear();
    }
    return going;
}
