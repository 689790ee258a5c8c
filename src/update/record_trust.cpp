#include "update/record_trust.h"

#include <QFileInfo>
#include <QSaveFile>
#include <mutex>

#include "core/json_file.h"
#include "core/logging.h"
#include "update/ed25519_signature.h"

namespace {

// Checks may run at once: the read, the comparison and the write of the highest serial are
// made one check at a time.
std::mutex& serial_mutex() {
    static std::mutex mutex;
    return mutex;
}

qint64 read_highest(const QString& serial_file) {
    if (!QFileInfo::exists(serial_file)) {
        return 0;
    }
    try {
        const Json kept = read_json_object(serial_file);
        const auto serial = kept.find("serial");
        if (serial != kept.end() && serial->is_number_integer() && serial->get<qint64>() >= 0) {
            return serial->get<qint64>();
        }
    } catch (const std::exception&) {
    }
    vlog::warning(QStringLiteral("Numéro de version accepté illisible, ignoré : ") + serial_file);
    return 0;
}

void write_highest(const QString& serial_file, qint64 serial) {
    QSaveFile file(serial_file);
    const Json kept = {{"serial", serial}};
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QByteArray::fromStdString(kept.dump())) < 0 || !file.commit()) {
        // The record is trusted all the same; the next one is compared with the older serial.
        vlog::warning(QStringLiteral("%1 : %2").arg(serial_file, file.errorString()));
    }
}

}  // namespace

RecordTrust::RecordTrust(QString public_key, QString serial_file)
    : public_key_(std::move(public_key)), serial_file_(std::move(serial_file)) {}

void RecordTrust::check_signature(QByteArrayView bytes,
                                  const std::optional<QByteArray>& signature) const {
    if (!signature) {
        throw UntrustedRecord("err_record_unsigned", "signature du serveur absente");
    }
    switch (verify_ed25519(bytes, QString::fromLatin1(signature->trimmed()), public_key_)) {
        case SignatureVerdict::Valid: return;
        case SignatureVerdict::UnreadableKey:
            throw UntrustedRecord("err_record_key", "clé publique de ce build illisible");
        case SignatureVerdict::UnreadableSignature:
            throw UntrustedRecord("err_record_signature_unreadable",
                                  "signature du serveur illisible");
        case SignatureVerdict::Invalid: break;
    }
    throw UntrustedRecord("err_record_signature_invalid", "signature du serveur invalide");
}

void RecordTrust::check_freshness(const VersionRecord& record, const QDateTime& now) const {
    if (!record.serial.is_number_integer() || record.serial.get<qint64>() < 0) {
        throw UntrustedRecord("err_record_member", "champ {} absent ou illisible",
                              QStringLiteral("serial"));
    }
    const std::optional<QDateTime> expires =
        record.expires ? read_rfc3339(*record.expires) : std::nullopt;
    if (!expires) {
        throw UntrustedRecord("err_record_member", "champ {} absent ou illisible",
                              QStringLiteral("expires"));
    }
    if (*expires < now) {
        throw UntrustedRecord("err_record_expired", "informations du serveur expirées le {}",
                              rfc3339_utc(*expires));
    }
    const qint64 serial = record.serial.get<qint64>();
    const std::lock_guard lock(serial_mutex());
    const qint64 highest = read_highest(serial_file_);
    if (serial < highest) {
        throw UntrustedRecord("err_record_replayed",
                              "informations du serveur plus anciennes que les dernières reçues "
                              "(n° {})",
                              QStringLiteral("%1 < %2").arg(serial).arg(highest));
    }
    if (serial > highest) {
        write_highest(serial_file_, serial);
    }
}

qint64 RecordTrust::highest_accepted() const {
    const std::lock_guard lock(serial_mutex());
    return read_highest(serial_file_);
}

QString accepted_serial_file(const QString& data_dir) {
    return data_dir + QStringLiteral("/accepted_serial.json");
}

QString rfc3339_utc(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

std::optional<QDateTime> read_rfc3339(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // Without an offset Qt reads local time, which no publisher means.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime || !text.contains(QLatin1Char('T'))) {
        return std::nullopt;
    }
    return time;
}
