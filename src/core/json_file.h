#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// The largest document the launcher reads from its own folders (theme documents, preferences):
// far above what they hold, and far below what would cost the start-up its memory or time.
inline constexpr qint64 kMaxLocalDocument = qint64{1} << 20;

// The bytes of the file (or Qt resource) at `path`, read through a handle that lets a save
// replace the file meanwhile. Throws std::runtime_error with the reason when it cannot be read
// or is larger than `most` bytes.
QByteArray read_local_file(const QString& path, qint64 most);

// Writes `bytes` as the whole file at `path`: written beside it, then renamed over it. Throws
// std::runtime_error "<path> : <reason>" when it cannot.
void write_local_file(const QString& path, const QByteArray& bytes);

// Reads a UTF-8 JSON document whose top level must be an object. Throws std::runtime_error
// with the reason when the file cannot be read, is larger than kMaxLocalDocument, starts with
// a byte-order mark, is not JSON or is not an object.
Json read_json_object(const QString& path);

// What a document may hold: far more than a version record, a theme document or the
// preferences need, and little enough that nothing later can overflow or crawl on it.
inline constexpr int kMaxJsonDepth = 32;
inline constexpr qsizetype kMaxJsonMembers = 10'000;

// Parses a body received from a server the same way (no byte-order mark allowed), and refuses
// a document nested deeper than kMaxJsonDepth or holding more than kMaxJsonMembers members.
Json parse_json_object(const QByteArray& bytes);

// The member `name` of `document`, which must be an object when present; absent gives {}.
// Throws std::runtime_error when it is not an object.
Json object_member(const Json& document, const char* name);

// The text of `object`'s member `member`, or `fallback` when it is absent or not a text.
QString text_member(const Json& object, const char* member, const QString& fallback = {});
