#include "zip_fixture.h"

#include <zip.h>

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

void write_zip(const QString& path, const QList<ZipEntry>& entries) {
    int code = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        throw std::runtime_error("zip_open failed");
    }
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.endsWith('/')) {
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_RAW);
        } else {
            // libzip reads the buffer when the archive is closed: give it its own copy (none for
            // an empty file, whose buffer libzip would never free).
            void* copy = nullptr;
            if (!entry.data.isEmpty()) {
                copy = malloc(static_cast<size_t>(entry.data.size()));
                memcpy(copy, entry.data.constData(), static_cast<size_t>(entry.data.size()));
            }
            zip_source_t* source = zip_source_buffer(
                archive, copy, static_cast<zip_uint64_t>(entry.data.size()), copy != nullptr);
            index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_RAW);
            if (index < 0) {
                zip_source_free(source);
            }
        }
        if (index < 0) {
            zip_discard(archive);
            throw std::runtime_error(std::string("zip add failed: ") + entry.name.toStdString());
        }
        if (entry.method >= 0 && zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                                          entry.method, 0) != 0) {
            zip_discard(archive);
            throw std::runtime_error("zip compression refused: " + entry.name.toStdString());
        }
        if (entry.unix_mode != 0) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, entry.unix_mode << 16);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip_close failed");
    }
}

QByteArray noise(qsizetype size, quint32 seed) {
    QByteArray data(size, '\0');
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(data.data()),
                                     size / static_cast<qsizetype>(sizeof(quint32)));
    return data;
}

QStringList tree_of(const QString& folder) {
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString relative = path.mid(folder.size() + 1);
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            relative += QLatin1Char('/');
        }
        paths << relative;
    }
    paths.sort();
    return paths;
}
