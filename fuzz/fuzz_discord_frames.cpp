// What a local peer posing as Discord sends, cut into pieces as a socket would deliver them,
// answered as the presence answers and never read back (a flooding peer). The first byte sets
// the piece size, the second how many times the rest is sent. Checked against the frames as the
// bytes lay them out: no payload over 16 KiB is handed out, the stream ends at the first frame
// announcing more, at a close or at a message that is no JSON object, every ping before is answered
// with its own payload, and the answers left unsent never pass 64 KiB by more than one pong.
#include <QByteArray>
#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "game/discord_frames.h"

namespace {

constexpr qsizetype kHeader = 8;

// The pings the reader must answer and whether it must end the stream, frame by frame from
// the start of `bytes`. A message's payload counts as accepted when it parses as the reader
// must parse it; a refused one ends the stream there.
struct Expected {
    std::vector<QByteArray> pings;
    qsizetype messages = 0;
    bool ends = false;
};

Expected expected_of(const QByteArray& bytes) {
    Expected expected;
    for (qsizetype at = 0; bytes.size() - at >= kHeader;) {
        const auto opcode = qFromLittleEndian<quint32>(bytes.constData() + at);
        const auto length = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (length > 16 * 1024) {
            expected.ends = true;
            break;
        }
        if (bytes.size() - at - kHeader < static_cast<qsizetype>(length)) {
            break;
        }
        const QByteArray payload = bytes.mid(at + kHeader, length);
        at += kHeader + static_cast<qsizetype>(length);
        if (opcode == discord_ipc::Close) {
            expected.ends = true;
            break;
        }
        if (opcode == discord_ipc::Ping) {
            expected.pings.push_back(payload);
        } else if (opcode == discord_ipc::Message) {
            try {
                (void)parse_json_object(payload);
                ++expected.messages;
            } catch (const std::exception&) {
                expected.ends = true;
                break;
            }
        }
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const qsizetype piece = 1 + data[0];
    const QByteArray bytes =
        QByteArray(reinterpret_cast<const char*>(data) + 2, static_cast<qsizetype>(size) - 2)
            .repeated(1 + data[1] % 8);
    DiscordFrameReader reader;
    std::deque<Json> messages;
    std::vector<QByteArray> pinged;
    qint64 unsent = 0;
    bool refused_ping = false;
    const auto answer_ping = [&](const QByteArray& payload) {
        if (payload.size() > DiscordFrameReader::kMaxPayload) std::abort();
        pinged.push_back(payload);
        const QByteArray answer = discord_ipc::pong(payload, unsent);
        if (answer.isEmpty()) {
            // Dropped only once the unsent answers are past the limit.
            if (unsent <= discord_ipc::kMaxUnsent) std::abort();
            refused_ping = true;
            return false;
        }
        if (answer != discord_ipc::frame(discord_ipc::Pong, payload)) std::abort();
        unsent += answer.size();
        if (unsent > discord_ipc::kMaxUnsent + kHeader + DiscordFrameReader::kMaxPayload) {
            std::abort();
        }
        return true;
    };
    qsizetype received = 0;
    bool going = true;
    for (qsizetype at = 0; going && at < bytes.size(); at += piece) {
        going = reader.read(bytes.mid(at, piece), answer_ping, messages);
        received += static_cast<qsizetype>(messages.size());
        messages.clear();
    }
    const Expected expected = expected_of(bytes);
    if (refused_ping) {
        // The stream ended at that ping: what came before it is as expected.
        if (going || pinged.size() > expected.pings.size()) std::abort();
        for (size_t i = 0; i < pinged.size(); ++i) {
            if (pinged[i] != expected.pings[i]) std::abort();
        }
        return 0;
    }
    if (going == expected.ends || pinged != expected.pings || received != expected.messages) {
        std::abort();
    }
    return 0;
}
