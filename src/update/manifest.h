#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <string>
#include <vector>

// The digest manifest "/maj/manifest.json": one member per game file, its name a path relative
// to the game folder, its value the file's SHA-256 in lower-case hexadecimal.

// Bounds of a manifest, measured: 100,000 files with names of about 60 characters make a
// document of 13.5 MB (134 bytes a member), so 32 MiB and 250,000 members leave room for two
// and a half times that, far above the version record's bounds (kMaxJsonMembers) and far below
// what would cost the repair its memory (the body and the member list stay under 100 MB).
inline constexpr qsizetype kMaxManifestBytes = qsizetype{32} * 1024 * 1024;
inline constexpr qsizetype kMaxManifestMembers = 250'000;

struct ManifestMember {
    std::string name;                   // as written (UTF-8), never joined as it stands
    std::optional<std::string> digest;  // absent when the value is not text: never matches
};

// Reads the members in document order, in time linear in the document (it is read as a
// stream of events, no object is built). The top level must be an object; a byte-order mark,
// nesting deeper than kMaxJsonDepth, more than kMaxManifestMembers members (nested ones
// included) or a name listed twice is refused: a server giving two digests for one file is
// not trusted for either. Throws std::runtime_error with the reason.
std::vector<ManifestMember> read_manifest(const QByteArray& bytes);
