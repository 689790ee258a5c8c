#include "update/zip_entry_spans.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

#include "update/archive_extract.h"
#include "update/zip_entry_name.h"
#include "update/zip_format.h"

namespace {

using namespace zip_format;
// Half a million entries with long names; the directory is held whole while it is read.
constexpr quint64 kLargestDirectory = quint64{64} << 20;

class Reader {
public:
    explicit Reader(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            fail();
        }
        size_ = static_cast<quint64>(file_.size());
    }

    quint64 size() const { return size_; }

    QByteArray read(quint64 at, quint64 count) {
        if (at > size_ || count > size_ - at || !file_.seek(static_cast<qint64>(at))) {
            fail();
        }
        QByteArray bytes = file_.read(static_cast<qint64>(count));
        if (static_cast<quint64>(bytes.size()) != count) {
            fail();
        }
        return bytes;
    }

    [[noreturn]] void fail() const {
        throw ArchiveError(QStringLiteral("%1 : répertoire de l'archive illisible")
                               .arg(file_.fileName())
                               .toStdString());
    }

private:
    QFile file_;
    quint64 size_ = 0;
};

template <typename T>
T field(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<T>(bytes.data() + at);
}

bool signature_at(const QByteArray& bytes, qsizetype at, const char (&signature)[5]) {
    return at >= 0 && at + 4 <= bytes.size() &&
           std::memcmp(bytes.constData() + at, signature, 4) == 0;
}

struct Directory {
    quint64 offset = 0;
    quint64 size = 0;
    quint64 entries = 0;
};

// The last end record wins, as the archive's reader takes it; a ZIP64 locator just before it
// holds the real figures.
Directory find_directory(Reader& reader) {
    if (reader.size() < static_cast<quint64>(kEndRecordSize)) {
        reader.fail();
    }
    const quint64 tail_size = std::min<quint64>(reader.size(), kEndRecordSize + kLongestComment);
    const quint64 tail_at = reader.size() - tail_size;
    const QByteArray tail = reader.read(tail_at, tail_size);
    const qsizetype end_at = tail.lastIndexOf("PK\x05\x06", tail.size() - kEndRecordSize);
    if (end_at < 0) {
        reader.fail();
    }
    Directory directory{field<quint32>(tail, end_at + 16), field<quint32>(tail, end_at + 12),
                        field<quint16>(tail, end_at + 10)};
    const quint64 end_record = tail_at + static_cast<quint64>(end_at);
    if (end_record >= static_cast<quint64>(kLocatorSize)) {
        const QByteArray locator = reader.read(end_record - kLocatorSize, kLocatorSize);
        if (signature_at(locator, 0, "PK\x06\x07")) {
            const QByteArray record = reader.read(field<quint64>(locator, 8), kZip64EndRecordSize);
            if (!signature_at(record, 0, "PK\x06\x06")) {
                reader.fail();
            }
            directory = {field<quint64>(record, 48), field<quint64>(record, 40),
                         field<quint64>(record, 32)};
        }
    }
    return directory;
}

// The sizes and offset a directory entry saturates at 0xFFFFFFFF stand in its ZIP64 extra
// field, in this order, each only when saturated.
void read_zip64_extra(Reader& reader, QByteArrayView extra, quint64& uncompressed,
                      quint64& compressed, quint64& offset) {
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto id = field<quint16>(extra, at);
        const auto length = field<quint16>(extra, at + 2);
        if (at + 4 + length > extra.size()) {
            break;
        }
        if (id == kZip64ExtraId) {
            qsizetype next = at + 4;
            for (quint64* value : {&uncompressed, &compressed, &offset}) {
                if (*value == kSaturated32) {
                    if (next + 8 > at + 4 + length) {
                        reader.fail();
                    }
                    *value = field<quint64>(extra, next);
                    next += 8;
                }
            }
            return;
        }
        at += 4 + length;
    }
}

struct Span {
    quint64 begin = 0;
    quint64 end = 0;  // one past the last byte
};

}  // namespace

ZipEntries read_separate_entries(const QString& path, qint64 count) {
    Reader reader(path);
    const Directory directory = find_directory(reader);
    if (directory.size > kLargestDirectory) {
        reader.fail();
    }
    const QByteArray entries = reader.read(directory.offset, directory.size);
    if (directory.entries != static_cast<quint64>(count)) {
        reader.fail();
    }
    std::vector<Span> spans;
    ZipEntries found;
    spans.reserve(directory.entries);
    found.records.reserve(directory.entries);
    qsizetype at = 0;
    for (quint64 i = 0; i < directory.entries; ++i) {
        if (at + kDirectoryEntrySize > entries.size() || !signature_at(entries, at, "PK\x01\x02")) {
            reader.fail();
        }
        ZipEntryRecord record;
        record.system = static_cast<quint8>(field<quint16>(entries, at + 4) >> 8);
        record.flags = field<quint16>(entries, at + 8);
        record.method = field<quint16>(entries, at + 10);
        record.crc = field<quint32>(entries, at + 16);
        record.compressed_size = field<quint32>(entries, at + 20);
        record.size = field<quint32>(entries, at + 24);
        const qsizetype name_length = field<quint16>(entries, at + 28);
        const qsizetype extra_length = field<quint16>(entries, at + 30);
        const qsizetype comment_length = field<quint16>(entries, at + 32);
        record.external_attributes = field<quint32>(entries, at + 38);
        record.offset = field<quint32>(entries, at + 42);
        const qsizetype extra_at = at + kDirectoryEntrySize + name_length;
        if (extra_at + extra_length + comment_length > entries.size()) {
            reader.fail();
        }
        const QByteArrayView extra = QByteArrayView(entries).sliced(extra_at, extra_length);
        read_zip64_extra(reader, extra, record.size, record.compressed_size, record.offset);
        const QByteArray local = reader.read(record.offset, kLocalHeaderSize);
        if (!signature_at(local, 0, "PK\x03\x04")) {
            reader.fail();
        }
        const quint64 header =
            kLocalHeaderSize + quint64{field<quint16>(local, 26)} + field<quint16>(local, 28);
        // Stored bytes past the end of the file cannot be read; refusing them also keeps the
        // sum below from overflowing.
        if (record.compressed_size > reader.size() ||
            reader.size() - record.offset < header + record.compressed_size) {
            reader.fail();
        }
        spans.push_back({record.offset, record.offset + header + record.compressed_size});
        const QByteArray name = zip_entry_name(
            QByteArrayView(entries).sliced(at + kDirectoryEntrySize, name_length), extra);
        record.name_at = static_cast<quint32>(found.names.size());
        record.name_size = static_cast<quint32>(name.size());
        found.names += name;
        found.records.push_back(record);
        at = extra_at + extra_length + comment_length;
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    const auto overlap = [](const Span& a, const Span& b) { return a.end > b.begin; };
    if (std::adjacent_find(spans.begin(), spans.end(), overlap) != spans.end()) {
        throw ArchiveError(
            QStringLiteral("%1 : des entrées de l'archive se chevauchent").arg(path).toStdString());
    }
    return found;
}
