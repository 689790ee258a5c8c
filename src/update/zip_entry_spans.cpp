#include "update/zip_entry_spans.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

#include "update/archive_extract.h"
#include "update/zip_format.h"

namespace {

using namespace zip_format;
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

struct Span {
    quint64 begin = 0;
    quint64 end = 0;  // one past the last byte
};

}  // namespace

ZipEntries read_separate_entries(const QString& path, qint64 count) {
    Reader reader(path);
    const Directory directory = find_directory(reader);
    if (directory.size > kLargestZipDirectory) {
        reader.fail();
    }
    const QByteArray bytes = reader.read(directory.offset, directory.size);
    if (directory.entries != static_cast<quint64>(count)) {
        reader.fail();
    }
    ZipEntries found;
    try {
        found = read_directory_entries(bytes, directory.entries);
    } catch (const ZipDirectoryDamage&) {
        reader.fail();
    }
    std::vector<Span> spans;
    spans.reserve(found.records.size());
    for (const ZipEntryRecord& record : found.records) {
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
