#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <stdexcept>
#include <vector>

// What a ZIP central directory says of one entry, its ZIP64 figures read.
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

    // Its type and permissions when made on Unix, else 0.
    quint32 unix_mode() const { return system == kMadeOnUnix ? external_attributes >> 16 : 0; }

    static constexpr quint8 kMadeOnUnix = 3;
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

// A central directory that does not read as one; what() says why.
class ZipDirectoryDamage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Half a million entries with long names; a directory is held whole while it is read.
inline constexpr quint64 kLargestZipDirectory = quint64{64} << 20;

// The first `count` entries of `directory` (a central directory, whole, at most
// kLargestZipDirectory), read one way for the install and the heal alike, so both find an entry
// under one name: the sizes and offset a ZIP64 extra field holds taken from it (its first, as
// libzip takes it), the name decoded by zip_entry_name. Throws ZipDirectoryDamage for an entry cut
// off or of another signature, an extra field running past its entry, a ZIP64 field short of a
// figure it must hold, or a figure beyond a signed 64-bit one.
ZipEntries read_directory_entries(QByteArrayView directory, quint64 count);
