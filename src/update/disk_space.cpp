#include "update/disk_space.h"

#include <QLocale>
#include <QStorageInfo>
#include <limits>

#include "core/existing_path.h"
#include "core/game_folder.h"
#include "core/logging.h"
#include "update/remote_zip.h"

namespace {

constexpr qint64 kMebibyte = qint64{1} << 20;
constexpr qint64 kGibibyte = qint64{1} << 30;
constexpr int kTimeoutSeconds = 10;

qint64 saturated_sum(qint64 a, qint64 b) {
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

// Throws when `folder` has less than `needed` free.
void require(const LauncherEnvironment& env, const QString& folder, qint64 needed) {
    const std::optional<qint64> available = free_space(env, folder);
    if (available && *available < needed) {
        throw DiskSpaceShortage(needed - *available, folder);
    }
}

bool fits(const LauncherEnvironment& env, const QString& folder, qint64 needed) {
    const std::optional<qint64> available = free_space(env, folder);
    return !available || *available >= needed;
}

}  // namespace

DiskSpaceShortage::DiskSpaceShortage(qint64 missing, QString folder)
    : std::runtime_error(QStringLiteral("Espace disque insuffisant : il manque %1 sur %2")
                             .arg(missing_size_text(missing, QStringLiteral("fr")), folder)
                             .toStdString()),
      missing_(missing),
      folder_(std::move(folder)) {}

QString DiskSpaceShortage::text(const TextDictionary& texts, const QString& lang_code) const {
    return fill_placeholder(
        texts.format("fail_space_missing", "Espace disque insuffisant : il manque {} sur {}",
                     missing_size_text(missing_, lang_code)),
        shortened_path(folder_));
}

QString missing_size_text(qint64 bytes, const QString& lang_code) {
    const bool english = lang_code == QStringLiteral("en");
    if (bytes < kGibibyte) {
        const qint64 mebibytes = std::max<qint64>(1, (bytes + kMebibyte - 1) / kMebibyte);
        return QString::number(mebibytes) +
               (english ? QStringLiteral(" MB") : QStringLiteral(" Mo"));
    }
    // Tenths of a Go, rounded up: never less than what is missing.
    const qint64 tenths =
        bytes / kGibibyte * 10 + ((bytes % kGibibyte) * 10 + kGibibyte - 1) / kGibibyte;
    QLocale locale(english ? QLocale::English : QLocale::French);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(tenths) / 10.0, 'f', 1) +
           (english ? QStringLiteral(" GB") : QStringLiteral(" Go"));
}

std::optional<qint64> free_space(const LauncherEnvironment& env, const QString& folder) {
    const QString existing = nearest_existing(folder);
    if (env.free_space) {
        return env.free_space(existing);
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid() || !storage.isReady()) {
        return std::nullopt;
    }
    return storage.bytesAvailable();
}

void require_download_room(const LauncherEnvironment& env, const DownloadRoom& room) {
    const qint64 bound = saturated_sum(room.whole, room.whole);
    if (fits(env, room.temp_folder, saturated_sum(room.rest, bound)) &&
        fits(env, room.game_folder, bound)) {
        return;
    }
    qint64 unpacked = 0;
    try {
        unpacked = room.unpacked();
    } catch (const std::exception& failure) {
        // Only what is certain is required; the extraction checks its own need again.
        vlog::warning(QStringLiteral("Taille décompressée de l'archive inconnue : ") +
                      QString::fromUtf8(failure.what()));
        require(env, room.temp_folder, room.rest);
        return;
    }
    require(env, room.temp_folder, saturated_sum(room.rest, unpacked));
    require(env, room.game_folder, unpacked);
}

qint64 remote_unpacked_size(const QString& url, const QString& ca_bundle) {
    HttpsRequest request;
    request.url = url;
    request.connect_timeout_s = kTimeoutSeconds;
    request.idle_timeout_s = kTimeoutSeconds;
    request.ca_bundle = ca_bundle;
    HttpsSession session;
    const RemoteZip archive(session, request);
    qint64 total = 0;
    for (const RemoteZipEntry& entry : archive.entries()) {
        total = saturated_sum(total, entry.size);
    }
    return total;
}
