#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <vector>

// What an extraction needs of one entry, as its directory entry gives it (ZIP64 figures read).
struct ZipEntryRecord {
    quint64 offset = 0;  // of its local header
    quint64 size = 0;    // once inflated
    quint64 compressed_size = 0;
    quint32 name_at = 0;  // in ZipEntries::names
    quint32 name_size = 0;
    quint32 external_attributes = 0;
    quint32 crc = 0;
    quint16 method = 0;
    quint16 flags = 0;  // the general purpose bits
    quint8 system = 0;  // the system the entry was made on
};

// An archive's entries in directory order, their names end to end in one block rather than a
// string each: an archive may hold hundreds of thousands.
struct ZipEntries {
    std::vector<ZipEntryRecord> records;
    QByteArray names;  // UTF-8, see zip_entry_name

    QByteArrayView name(const ZipEntryRecord& record) const {
        return QByteArrayView(names).sliced(record.name_at, record.name_size);
    }
};

// Throws ArchiveError unless the ZIP file's central directory (found as the archive's reader
// finds it) lists `count` entries whose bytes (local header, name, extra field, stored data) lie
// inside the file and apart from each other. Entries laid over one stream would inflate it once
// each, so a small archive could stand for any size. Returns the entries.
ZipEntries read_separate_entries(const QString& path, qint64 count);
