#include "update/write_failure.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>
#include <stdexcept>

#include "core/game_folder.h"

namespace {

// Below this the next write of a chunk may well not fit.
constexpr qint64 kNearlyFull = 1024 * 1024;

bool nearly_full(const QString& path) {
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    return storage.isValid() && storage.isReady() && storage.bytesAvailable() < kNearlyFull;
}

std::string with_path(const QString& reason, const QString& path) {
    return (reason + QStringLiteral(" (") + shortened_path(path) + QLatin1Char(')')).toStdString();
}

}  // namespace

std::string describe_write_failure(const QIODevice& device) {
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (file == nullptr) {
        return device.errorString().toStdString();
    }
    const QString path = file->fileName();
    if (file->error() == QFileDevice::ResourceError || nearly_full(path)) {
        return with_path(QStringLiteral("Espace disque insuffisant"), path);
    }
    return with_path(file->errorString(), path);
}

void require_free_space(const QString& folder, qint64 needed) {
    QString existing = QFileInfo(folder).absoluteFilePath();
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing) {
        existing = QFileInfo(existing).absolutePath();
    }
    const QStorageInfo storage(existing);
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() < needed) {
        constexpr qint64 kMegabyte = 1000 * 1000;
        throw std::runtime_error(
            with_path(QStringLiteral("Espace disque insuffisant : %1 Mo nécessaires")
                          .arg(needed / kMegabyte + (needed % kMegabyte != 0 ? 1 : 0)),
                      folder));
    }
}

std::string describe_write_failure(const QString& path, const std::error_code& error) {
    if (error == std::errc::no_space_on_device || nearly_full(path)) {
        return with_path(QStringLiteral("Espace disque insuffisant"), path);
    }
    return with_path(QString::fromLocal8Bit(error.message().c_str()), path);
}
