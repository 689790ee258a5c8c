#include "update/archive_extract.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/existing_path.h"
#include "core/logging.h"
#include "update/write_failure.h"
#include "update/zip_entry_spans.h"
#include "update/zip_error_text.h"

namespace {

constexpr unsigned int kFileTypeMask = 0170000;
constexpr unsigned int kSymbolicLink = 0120000;
constexpr qint64 kBlockSize = 65536;
constexpr qint64 kProgressEvery = 50;

// Where entry `name` lands inside `folder` (absolute, clean), or nothing when it would not land
// strictly inside: an absolute or drive-letter name, or one that climbs out with "..".
std::optional<QString> target_in_folder(const QString& folder, const QString& name) {
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Not QRegularExpression: its per-thread JIT stack crashes mingw's thread exit.
    const char letter = relative.isEmpty() ? '\0' : relative[0].toLatin1();
    const bool drive = relative.size() >= 2 && relative[1] == QLatin1Char(':') &&
                       ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'));
    if (relative.startsWith(QLatin1Char('/')) || drive) {
        return std::nullopt;
    }
    const QString target = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    if (target != folder && !target.startsWith(folder + QLatin1Char('/'))) {
        return std::nullopt;
    }
    return target;
}

// A device name of Windows before any extension: "CON", "nul.txt", "COM1 .log".
bool is_device_name(QStringView part) {
    QStringView base = part.left(part.indexOf(QLatin1Char('.')));
    while (base.endsWith(QLatin1Char(' '))) {
        base.chop(1);
    }
    const auto is = [&](const char* name) {
        return base.left(3).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (base.size() == 3) {
        return is("CON") || is("PRN") || is("AUX") || is("NUL");
    }
    return base.size() == 4 && (is("COM") || is("LPT")) && base[3] >= QLatin1Char('1') &&
           base[3] <= QLatin1Char('9');
}

// Whether Windows refuses a part of the name: a device name, a character it forbids (":" would
// write an alternate stream), or a trailing dot or space (it would drop them and write another
// file). Refused on every system: the game is a Windows one.
bool windows_refuses(const QString& name) {
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".") || part == QStringLiteral("..")) {
            continue;
        }
        const bool forbidden = std::any_of(part.begin(), part.end(), [](QChar c) {
            return c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c);
        });
        if (forbidden || is_device_name(part) || part.endsWith(QLatin1Char('.')) ||
            part.endsWith(QLatin1Char(' '))) {
            return true;
        }
    }
    return false;
}

// Whether writing at `target` (inside the folder whose real path is `real_root`, by its name)
// stays inside on the disk too: the target is no link, and no link on its way leads out.
bool stays_inside(const QString& real_root, const QString& target) {
    if (QFileInfo(target).isSymLink()) {
        return false;
    }
    const QString real =
        QFileInfo(nearest_existing(QFileInfo(target).absolutePath())).canonicalFilePath();
    return real == real_root || real.startsWith(real_root + QLatin1Char('/'));
}

void require_inside(const QString& real_root, const QString& target) {
    if (!stays_inside(real_root, target)) {
        throw ArchiveError(QStringLiteral("%1 : un lien mène hors du dossier d'extraction")
                               .arg(target)
                               .toStdString());
    }
}

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

ZipArchive::ZipArchive(const QString& path) {
    int code = 0;
    // libzip takes UTF-8 names on Windows too.
    archive_ = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &code);
    if (!archive_) {
        throw ArchiveError(QStringLiteral("%1 : %2").arg(path, zip_error_text(code)).toStdString());
    }
    count_ = zip_get_num_entries(archive_, 0);
    try {
        require_separate_entries(path, count_);
    } catch (...) {
        zip_discard(archive_);
        throw;
    }
}

ZipArchive::~ZipArchive() { zip_discard(archive_); }

qint64 ZipArchive::declared_size() const {
    qint64 total = 0;
    for (qint64 i = 0; i < count_; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE) != 0) {
            const auto size = static_cast<qint64>(
                std::min<zip_uint64_t>(stat.size, std::numeric_limits<qint64>::max()));
            total = size > std::numeric_limits<qint64>::max() - total
                        ? std::numeric_limits<qint64>::max()
                        : total + size;
        }
    }
    return total;
}

void ZipArchive::extract_all(const QString& folder,
                             const std::function<void(double)>& progress) const {
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString real_root = QFileInfo(root).canonicalFilePath();
    for (qint64 i = 0; i < count_; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw_name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
        if (!raw_name) {
            throw ArchiveError(zip_strerror(archive_));
        }
        const QString name = QString::fromUtf8(raw_name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive_, index, 0, &system, &attributes);
        const unsigned int unix_mode = system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
        if ((unix_mode & kFileTypeMask) == kSymbolicLink) {
            vlog::warning(QStringLiteral("Lien symbolique de l'archive ignoré : ") + name);
            continue;
        }
        const std::optional<QString> target = target_in_folder(root, name);
        if (!target) {
            vlog::warning(QStringLiteral("Entrée de l'archive hors du dossier ignorée : ") + name);
            continue;
        }
        if (windows_refuses(name)) {
            vlog::warning(QStringLiteral("Nom refusé par Windows, entrée de l'archive ignorée : ") +
                          name);
            continue;
        }
        const bool is_folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        if (*target != root) {
            require_inside(real_root, *target);
        }
        if (is_folder) {
            if (!QDir().mkpath(*target)) {
                throw ArchiveError(
                    QStringLiteral("Impossible de créer %1").arg(*target).toStdString());
            }
        } else if (*target == root) {
            continue;  // a file cannot take the extraction folder's own place
        } else {
            extract_file(i, *target, unix_mode);
        }
        if (i % kProgressEvery == 0 || i == count_ - 1) {
            progress(static_cast<double>(i + 1) / static_cast<double>(count_));
        }
    }
}

void ZipArchive::extract_file(qint64 index, const QString& target, unsigned int unix_mode) const {
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent)) {
        throw ArchiveError(QStringLiteral("Impossible de créer %1").arg(parent).toStdString());
    }
    std::unique_ptr<zip_file_t, ZipFileClose> entry(
        zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!entry) {
        throw ArchiveError(zip_strerror(archive_));
    }
    // libzip inflates a stream to its end whatever size the entry declares: the declared size
    // (which the free-space check counted) is all an entry may write.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        throw ArchiveError(zip_strerror(archive_));
    }
    zip_uint64_t room = stat.size;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw write_failure(out);
    }
    std::vector<char> block(static_cast<size_t>(kBlockSize));
    for (;;) {
        const zip_int64_t count = zip_fread(entry.get(), block.data(), block.size());
        if (count < 0) {
            throw ArchiveError(zip_file_strerror(entry.get()));
        }
        if (count == 0) {
            break;
        }
        if (static_cast<zip_uint64_t>(count) > room) {
            throw ArchiveError(QStringLiteral("%1 : plus de données que l'archive n'en déclare")
                                   .arg(target)
                                   .toStdString());
        }
        room -= static_cast<zip_uint64_t>(count);
        if (out.write(block.data(), count) != count) {
            throw write_failure(out);
        }
    }
    // As unzip does: the recorded execute bits come back, so an installed program can run.
    QFileDevice::Permissions permissions = out.permissions();
    if (unix_mode & 0100) permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (unix_mode & 0010) permissions |= QFileDevice::ExeGroup;
    if (unix_mode & 0001) permissions |= QFileDevice::ExeOther;
    if (permissions != out.permissions()) {
        out.setPermissions(permissions);
    }
}
