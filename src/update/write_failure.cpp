#include "update/write_failure.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

#include "core/existing_path.h"

namespace {

// Below this the next write of a chunk may well not fit.
constexpr qint64 kNearlyFull = 1024 * 1024;

bool nearly_full(const QString& path) {
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    return storage.isValid() && storage.isReady() && storage.bytesAvailable() < kNearlyFull;
}

ReasonedFailure disk_full(const QString& path) {
    return {"err_disk_full", "Espace disque insuffisant", QString(), path};
}

// The system's own text, which only French and English systems word in the window's language.
ReasonedFailure system_reason(const QString& reason, const QString& path) {
    return {"err_write", "{}", reason, path};
}

}  // namespace

ReasonedFailure write_failure(const QIODevice& device) {
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (file == nullptr) {
        return system_reason(device.errorString(), QString());
    }
    const QString path = file->fileName();
    if (file->error() == QFileDevice::ResourceError || nearly_full(path)) {
        return disk_full(path);
    }
    return system_reason(file->errorString(), path);
}

ReasonedFailure write_failure(const QString& path, const std::error_code& error) {
    if (error == std::errc::no_space_on_device || nearly_full(path)) {
        return disk_full(path);
    }
    // A folder the player's rights do not reach (under Program Files): the way out, not
    // "Access denied".
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return {"err_protected_folder",
                "dossier protégé : choisissez un autre dossier ou lancez en administrateur",
                QString(), path};
    }
    return system_reason(QString::fromLocal8Bit(error.message().c_str()), path);
}

void write_whole(QIODevice& device, QByteArrayView bytes) {
    if (device.write(bytes.data(), bytes.size()) != bytes.size()) {
        throw write_failure(device);
    }
}

void require_free_space(const QString& folder, qint64 needed) {
    const QStorageInfo storage(nearest_existing(folder));
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() < needed) {
        constexpr qint64 kMegabyte = 1000 * 1000;
        throw ReasonedFailure(
            "err_space_needed", "Espace disque insuffisant : {} Mo nécessaires",
            QString::number(needed / kMegabyte + (needed % kMegabyte != 0 ? 1 : 0)), folder);
    }
}
