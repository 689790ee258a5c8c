#include "publish/record_signing.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "publish/server_files.h"
#include "publish/server_layout.h"
#include "publish/signing_key.h"
#include "update/ed25519_signature.h"
#include "update/record_trust.h"

namespace {

[[noreturn]] void refuse(const QString& why) { throw std::runtime_error(why.toStdString()); }

}  // namespace

QString record_signature_name() { return server_layout::kRecord + QStringLiteral(".sig"); }

qint64 served_serial(const QString& root, const SigningKey& key) {
    const QString record_path = root + '/' + server_layout::kRecord;
    if (!QFileInfo::exists(record_path)) {
        return 0;
    }
    const QByteArray bytes = read_whole(record_path);
    const Json record = parse_json_object(bytes);
    const auto serial = record.find("serial");
    if (serial == record.end()) {
        return 0;
    }
    const QString signature_path = root + '/' + record_signature_name();
    if (!QFileInfo::exists(signature_path) ||
        verify_ed25519(bytes, QString::fromLatin1(read_whole(signature_path).trimmed()),
                       key.public_key()) != SignatureVerdict::Valid) {
        refuse(QStringLiteral(
                   "%1 has a serial but its signature does not verify with this key: the root "
                   "was changed, or signed with another key")
                   .arg(record_path));
    }
    if (!serial->is_number_integer() || serial->get<qint64>() < 0) {
        refuse(record_path + QStringLiteral(": serial is no whole number"));
    }
    return serial->get<qint64>();
}

void refresh_record(Json& record, qint64 serial, const QDateTime& expires) {
    record["serial"] = serial;
    record["expires"] = rfc3339_utc(expires).toStdString();
}

void write_signed_record(const QString& root, const Json& record, const SigningKey& key) {
    const QByteArray bytes = document_bytes(record);
    write_in_place(root + '/' + server_layout::kRecord, bytes);
    write_in_place(root + '/' + record_signature_name(), key.sign(bytes).toLatin1());
}

qint64 resign_record(const QString& root, const SigningKey& key, const QDateTime& expires) {
    const qint64 serial = served_serial(root, key);
    if (serial == 0) {
        refuse(root + '/' + server_layout::kRecord +
               QStringLiteral(" was never signed: publish it with release --key first"));
    }
    Json record = read_json_object(root + '/' + server_layout::kRecord);
    refresh_record(record, serial + 1, expires);
    write_signed_record(root, record, key);
    return serial + 1;
}
