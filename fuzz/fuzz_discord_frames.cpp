// What a local peer posing as Discord sends, cut into pieces as a socket would deliver them.
// The first byte sets the piece size.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "game/discord_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const qsizetype piece = 1 + data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1,
                           static_cast<qsizetype>(size) - 1);
    DiscordFrameReader reader;
    std::deque<Json> messages;
    qsizetype answered = 0;
    const auto answer_ping = [&answered](const QByteArray& payload) {
        answered += payload.size();
        return answered <= 64 * 1024;
    };
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (!reader.read(bytes.mid(at, piece), answer_ping, messages)) {
            break;
        }
        for (const Json& message : messages) {
            const auto it = message.find("evt");
            (void)(it != message.end() && it->is_string());
        }
        messages.clear();
    }
    // A reader can hand out no more than it was given.
    if (answered > bytes.size()) {
        std::abort();
    }
    return 0;
}
