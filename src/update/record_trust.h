#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

#include "texts/failure_reason.h"
#include "update/version_record.h"

// A version record this build does not trust; the reason names what is wrong.
class UntrustedRecord : public ReasonedFailure {
public:
    using ReasonedFailure::ReasonedFailure;
};

// What a build with the publisher's key asks of the version record before it acts on it: the
// Ed25519 signature of its exact bytes (maj/version.json.sig), a `serial` no lower than the
// highest this launcher has accepted, and an `expires` still to come. The highest serial is
// kept in `serial_file`, a file of its own. A build without a key asks nothing.
class RecordTrust {
public:
    RecordTrust(QString public_key, QString serial_file);

    bool required() const { return !public_key_.isEmpty(); }

    // `signature` is the body of the signature file, or nothing when the server has none.
    // Throws UntrustedRecord unless it is the standard base64 of a signature of `bytes` by the
    // build's key (white space around it is allowed).
    void check_signature(QByteArrayView bytes, const std::optional<QByteArray>& signature) const;

    // Throws UntrustedRecord for a record whose serial is lower than the highest accepted, or
    // whose expiry is before `now`, or which lacks either. Otherwise its serial becomes the
    // highest accepted when it is higher.
    void check_freshness(const VersionRecord& record, const QDateTime& now) const;

    // The highest serial accepted so far; 0 when none is recorded.
    qint64 highest_accepted() const;

private:
    QString public_key_;
    QString serial_file_;
};

// The file of the highest accepted serial, in the data folder.
QString accepted_serial_file(const QString& data_dir);

// `time` as a record's `expires` writes it: UTC, RFC 3339 to the second ("2025-01-31T08:00:00Z").
QString rfc3339_utc(const QDateTime& time);
// An RFC 3339 time with its offset ("Z" or "+01:00"); nothing for any other text.
std::optional<QDateTime> read_rfc3339(const QString& text);
