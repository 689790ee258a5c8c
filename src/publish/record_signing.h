#pragma once

#include <QDateTime>
#include <QString>

#include "core/json_file.h"

class SigningKey;

// How long a signed record stays fresh unless told otherwise: a launcher refuses it after that,
// so `resign` must run well within it.
inline constexpr int kDefaultExpiresDays = 30;

// The serial of the record served below `root`: 0 when there is none, or when it has no serial
// (it was never signed). Throws std::runtime_error when it has one but its signature does not
// verify with `key`: the root was changed by someone else, or signed with another key, and a
// serial taken from it could be lower than the one players hold.
qint64 served_serial(const QString& root, const SigningKey& key);

// Gives `record` the next serial and `expires` (UTC, RFC 3339), replacing those it had.
void refresh_record(Json& record, qint64 serial, const QDateTime& expires);

// Writes the record below `root`, then its signature by `key` beside it
// (maj/version.json.sig: the standard base64 of the Ed25519 signature of the record's bytes).
void write_signed_record(const QString& root, const Json& record, const SigningKey& key);

// Signs the served record again, one serial higher and fresh until `expires`, changing no other
// member and no other file. Refuses a record that was never signed, or whose signature does not
// verify with `key`. Returns the new serial.
qint64 resign_record(const QString& root, const SigningKey& key, const QDateTime& expires);

// The record's name beside it for its signature.
QString record_signature_name();
