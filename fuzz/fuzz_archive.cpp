// An archive as the install extracts it, into a folder where links already stand: one to a
// folder outside, one to a file outside, one to a folder inside, one to nothing. While the
// extraction runs, every write of the process (any thread, Qt's and the logic library's alike)
// must land strictly inside the extraction folder and never through a link (WriteGuard), and
// afterwards the links and what they lead to are as they were. Before it, the directory as the
// install (and the heal, which shares its reader of directory entries) reads it must say of
// every entry what libzip says: name, sizes, CRC, method, flags. An archive libzip finds an
// encrypted entry in is refused before the extraction starts.
#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "update/archive_extract.h"
#include "update/zip_entry_spans.h"
#include "update/zip_read_source.h"
#include "write_guard.h"

namespace {

const QByteArray kBait = "outside";

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Aborts unless the install's reading of the directory of `archive` agrees with libzip's,
// for an archive that libzip opens and the install's reader takes. Returns whether libzip
// finds an encrypted entry.
bool require_libzip_reading(const QString& archive) {
    zip_t* zip = nullptr;
    try {
        zip = open_zip_for_reading(archive);
    } catch (const ArchiveError&) {
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    bool encrypted = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        encrypted =
            encrypted || (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
                          stat.encryption_method != ZIP_EM_NONE);
    }
    try {
        const ZipEntries entries = read_separate_entries(archive, count);
        for (zip_int64_t i = 0; i < count; ++i) {
            const ZipEntryRecord& record = entries.records[static_cast<std::size_t>(i)];
            const auto index = static_cast<zip_uint64_t>(i);
            zip_stat_t stat;
            zip_stat_init(&stat);
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            const char* name = zip_get_name(zip, index, ZIP_FL_ENC_GUESS);
            if (!name || zip_stat_index(zip, index, 0, &stat) != 0 ||
                zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0 ||
                entries.name(record) != QByteArrayView(name) || record.size != stat.size ||
                record.compressed_size != stat.comp_size || record.system != system ||
                record.external_attributes != attributes ||
                ((stat.valid & ZIP_STAT_CRC) != 0 && record.crc != stat.crc) ||
                ((record.flags & 1) != 0) != (stat.encryption_method != ZIP_EM_NONE) ||
                // WinZip's AES entries give their real method in an extra field.
                (stat.encryption_method == ZIP_EM_NONE && record.method != stat.comp_method)) {
                std::abort();
            }
        }
    } catch (const ArchiveError&) {
        // Refused by the install's own checks (overlapping entries, data past the end).
    }
    zip_discard(zip);
    return encrypted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTemporaryDir scratch;
    const QString archive = scratch.filePath(QStringLiteral("a.zip"));
    const QString folder = scratch.filePath(QStringLiteral("in/ex"));
    const QString outside = scratch.filePath(QStringLiteral("bait"));
    const QString bait_file = outside + QStringLiteral("/file.txt");
    const struct {
        const char* name;
        QString target;
    } links[] = {
        {"out", outside},
        {"file", bait_file},
        {"inner", folder + QStringLiteral("/sub")},
        {"gone", scratch.filePath(QStringLiteral("nothing"))},
    };
    if (!QDir().mkpath(folder + QStringLiteral("/sub")) || !QDir().mkpath(outside) ||
        !write_file(bait_file, kBait) ||
        !write_file(archive, QByteArray(reinterpret_cast<const char*>(data),
                                        static_cast<qsizetype>(size)))) {
        std::abort();
    }
    for (const auto& link : links) {
        if (!QFile::link(link.target, folder + QLatin1Char('/') + QLatin1String(link.name))) {
            std::abort();
        }
    }
    const bool encrypted = require_libzip_reading(archive);
    try {
        const ZipArchive zip(archive);
        if (encrypted) {
            std::abort();  // the install has no password: refused before anything is written
        }
        const WriteGuard guard(folder.toStdString());
        zip.extract_all(folder, [](double) {});
    } catch (const std::exception&) {
        // A damaged archive or entry, or a link in the way: the install's failure path.
    }
    for (const auto& link : links) {
        if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(link.name)).symLinkTarget() !=
            link.target) {
            std::abort();
        }
    }
    QFile bait(bait_file);
    if (!bait.open(QIODevice::ReadOnly) || bait.readAll() != kBait ||
        QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                QDir::System) != QStringList{QStringLiteral("file.txt")}) {
        std::abort();
    }
    return 0;
}
