#pragma once

#include <QString>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// Reads a UTF-8 JSON document whose top level must be an object. Throws std::runtime_error
// with the reason when the file cannot be read, starts with a byte-order mark, is not JSON or
// is not an object.
Json read_json_object(const QString& path);

// Parses a body received from a server the same way (no byte-order mark allowed).
Json parse_json_object(const QByteArray& bytes);

// The member `name` of `document`, which must be an object when present; absent gives {}.
// Throws std::runtime_error when it is not an object.
Json object_member(const Json& document, const char* name);

// The text of `object`'s member `member`, or `fallback` when it is absent or not a text.
QString text_member(const Json& object, const char* member, const QString& fallback = {});
