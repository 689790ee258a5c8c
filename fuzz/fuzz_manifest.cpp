// The digest manifest as the repair reads it: the members in document order, then each name
// through the path rules. Checks that the stream reading gives the members a whole parse gives
// (when it accepts the document), that the reading as the bytes come (in pieces whose size the
// first byte sets) gives what the reading of the whole gives, refusals included, also when it
// hands each member over as it is read, and that every accepted name stays inside the game
// folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>

#include "update/manifest.h"
#include "update/manifest_path.h"

namespace {

// One member as an outcome tells it.
void describe(const ManifestMember& member, std::string& seen) {
    seen.append(member.name).append(1, '\0').append(member.digest.hex()).append(1, '\0');
}

// What a reading gave: each member's name and digest, or the refusal.
std::string outcome(const std::function<Manifest()>& read) {
    try {
        std::string seen;
        for (const ManifestMember& member : read()) describe(member, seen);
        return seen;
    } catch (const std::runtime_error& refusal) {
        return std::string("refused: ") + refusal.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype piece = size > 0 ? data[0] % 16 + 1 : 1;
    const auto streamed_with = [&](MemberRead member_read) {
        return outcome([&] {
            ManifestStream stream(std::move(member_read));
            for (qsizetype at = 0; at < bytes.size(); at += piece) {
                stream.add(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
            }
            return stream.finish();
        });
    };
    const std::string streamed = streamed_with({});
    if (streamed != outcome([&] { return read_manifest(bytes); })) std::abort();
    // Handed over as they are read, the same members: none is kept.
    std::string handed;
    const std::string kept = streamed_with(
        [&handed](const ManifestMember& member, const Manifest&) { describe(member, handed); });
    if (kept.rfind("refused: ", 0) == 0 ? kept != streamed : !kept.empty() || handed != streamed) {
        std::abort();
    }
    Manifest members;
    try {
        members = read_manifest(bytes);
    } catch (const std::exception&) {
        return 0;  // refused: the repair's failure path
    }
    // The same members, in the same order, as a whole parse of the same document.
    const nlohmann::ordered_json whole =
        nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    if (!whole.is_object() || whole.size() != members.size()) std::abort();
    size_t index = 0;
    for (const auto& [name, value] : whole.items()) {
        const ManifestMember& member = members[index++];
        if (member.name != name) std::abort();
        // A digest for text of 64 lower-case hexadecimal characters, and for nothing else.
        const std::string text = value.is_string() ? value.get<std::string>() : std::string();
        const bool digest =
            text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (static_cast<bool>(member.digest) != digest) std::abort();
        if (member.digest && member.digest.hex() != text) std::abort();
    }
    for (const ManifestMember& member : members) {
        try {
            for (const QString& part : member_parts(member.name)) {
                if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
                    part.contains(QLatin1Char('/')) || part.contains(QLatin1Char('\\')) ||
                    part.contains(QLatin1Char(':'))) {
                    std::abort();
                }
            }
        } catch (const std::exception&) {
            // A refused name fails the repair in its turn.
        }
    }
    return 0;
}
