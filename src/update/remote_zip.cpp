#include "update/remote_zip.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "texts/failure_reason.h"
#include "update/archive_extract.h"
#include "update/download_retry.h"
#include "update/resume_decision.h"
#include "update/zip_directory.h"
#include "update/zip_entry_inflater.h"
#include "update/zip_format.h"

namespace {

using namespace zip_format;

// The end record, its longest comment, the ZIP64 locator and record before it.
constexpr qint64 kTailSize = kEndRecordSize + kLongestComment + kLocatorSize + kZip64EndRecordSize;

[[noreturn]] void damaged(const QString& why) {
    throw ArchiveError(QStringLiteral("Archive du serveur illisible : %1").arg(why).toStdString());
}

// Little-endian fields of a record held whole in memory.
class Fields {
public:
    Fields(QByteArrayView bytes, qint64 at) : bytes_(bytes), at_(at) {}
    bool has(qint64 count) const { return at_ >= 0 && at_ + count <= bytes_.size(); }
    quint64 take(int width) {
        if (!has(width)) damaged(QStringLiteral("enregistrement tronqué"));
        quint64 value = 0;
        for (int i = width - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes_[at_ + i]);
        }
        at_ += width;
        return value;
    }
    quint16 u16() { return static_cast<quint16>(take(2)); }
    quint32 u32() { return static_cast<quint32>(take(4)); }
    qint64 u64() {
        const quint64 value = take(8);
        if (value > static_cast<quint64>(std::numeric_limits<qint64>::max())) {
            damaged(QStringLiteral("taille impossible"));
        }
        return static_cast<qint64>(value);
    }

private:
    QByteArrayView bytes_;
    qint64 at_;
};

// The central directory's entries, as the install reads them.
std::vector<RemoteZipEntry> read_entries(QByteArrayView directory, qint64 count,
                                         qint64 directory_offset) {
    ZipEntries read;
    try {
        read = read_directory_entries(directory, static_cast<quint64>(count));
    } catch (const ZipDirectoryDamage& why) {
        damaged(QString::fromUtf8(why.what()));
    }
    std::vector<RemoteZipEntry> entries;
    entries.reserve(read.records.size());
    for (const ZipEntryRecord& record : read.records) {
        RemoteZipEntry entry;
        const QByteArrayView name = read.name(record);
        entry.name.assign(name.data(), static_cast<size_t>(name.size()));
        entry.flags = record.flags;
        entry.method = record.method;
        entry.crc = record.crc;
        entry.compressed_size = static_cast<qint64>(record.compressed_size);
        entry.size = static_cast<qint64>(record.size);
        entry.unix_mode = record.unix_mode();
        entry.offset = static_cast<qint64>(record.offset);
        entries.push_back(std::move(entry));
    }
    // Each entry's bytes run up to the next one's, or up to the directory.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return entries[a].offset < entries[b].offset; });
    for (size_t k = 0; k < order.size(); ++k) {
        RemoteZipEntry& entry = entries[order[k]];
        entry.end = k + 1 < order.size() ? entries[order[k + 1]].offset : directory_offset;
        if (entry.end - entry.offset < kLocalHeaderSize ||
            entry.compressed_size > entry.end - entry.offset - kLocalHeaderSize) {
            damaged(QStringLiteral("entrées qui se chevauchent"));
        }
    }
    return entries;
}

// Reads the entries of one answer as its bytes go by: the gap before each, its local header,
// its data inflated, its CRC.
class EntryStream {
public:
    EntryStream(const std::vector<RemoteZipEntry>& entries, std::vector<size_t> group, qint64 first,
                const RemoteZipReceiver& receiver)
        : entries_(entries), group_(std::move(group)), position_(first), receiver_(receiver) {}

    bool complete() const { return current_ == group_.size(); }

    void feed(QByteArrayView chunk) {
        while (!chunk.isEmpty() && !complete()) {
            const RemoteZipEntry& entry = entries_[group_[current_]];
            qint64 used = 0;
            switch (phase_) {
                case Phase::Gap:
                    used = std::min<qint64>(chunk.size(), entry.offset - position_);
                    if (position_ + used == entry.offset) phase_ = Phase::Header;
                    break;
                case Phase::Header:
                    used = std::min<qint64>(chunk.size(), 30 - header_.size());
                    header_.append(chunk.first(used));
                    if (header_.size() == 30) begin(entry);
                    break;
                case Phase::NameAndExtra:
                    used = std::min<qint64>(chunk.size(), skip_);
                    skip_ -= used;
                    if (skip_ == 0) phase_ = Phase::Data;
                    break;
                case Phase::Data:
                    used = std::min<qint64>(chunk.size(), remaining_);
                    remaining_ -= used;
                    inflater_.feed(chunk.first(used), receiver_.data);
                    break;
            }
            position_ += used;
            chunk = chunk.sliced(used);
            if (phase_ == Phase::Data && remaining_ == 0) finish(entry);
        }
    }

private:
    enum class Phase { Gap, Header, NameAndExtra, Data };

    void begin(const RemoteZipEntry& entry) {
        Fields fields(QByteArrayView(header_), 0);
        if (fields.u32() != kLocalHeader) damaged(QStringLiteral("en-tête local"));
        fields.take(22);
        const qint64 name_length = fields.u16();
        const qint64 extra_length = fields.u16();
        skip_ = name_length + extra_length;
        if (entry.offset + 30 + skip_ + entry.compressed_size > entry.end) {
            damaged(QStringLiteral("en-tête local"));
        }
        remaining_ = entry.compressed_size;
        inflater_.begin({QString::fromStdString(entry.name), entry.method, entry.crc, entry.size});
        receiver_.begin(entry);
        phase_ = skip_ == 0 ? Phase::Data : Phase::NameAndExtra;
    }

    void finish(const RemoteZipEntry& entry) {
        inflater_.finish();
        receiver_.end(entry);
        header_.clear();
        phase_ = Phase::Gap;
        ++current_;
    }

    const std::vector<RemoteZipEntry>& entries_;
    const std::vector<size_t> group_;
    qint64 position_;
    const RemoteZipReceiver& receiver_;
    size_t current_ = 0;
    Phase phase_ = Phase::Gap;
    QByteArray header_;
    qint64 skip_ = 0;
    qint64 remaining_ = 0;
    ZipEntryInflater inflater_{QStringLiteral("Archive du serveur illisible")};
};

}  // namespace

RemoteZip::RemoteZip(HttpsSession& session, HttpsRequest request)
    : session_(session), request_(std::move(request)) {
    read_directory();
}

bool RemoteZip::stream_range(qint64 first, qint64 last,
                             const std::function<void(QByteArrayView chunk)>& on_chunk) {
    HttpsRequest request = request_;
    // "bytes=-N" (first < 0): the file's last N bytes, its size still unknown.
    request.headers.append({"Range", first < 0 ? "bytes=" + QByteArray::number(first)
                                               : "bytes=" + QByteArray::number(first) + '-' +
                                                     QByteArray::number(last)});
    if (!validator_.isEmpty()) request.headers.append({"If-Range", validator_});
    ++requests_;
    qint64 expected = 0;
    qint64 got = 0;
    const HttpsResponseHead head = session_.get(
        request,
        [&](const HttpsResponseHead& answer) {
            if (answer.status == 200) {
                throw RemoteZipUnusable(file_size_ < 0 ? "le serveur ignore les plages d'octets"
                                                       : "l'archive a changé sur le serveur");
            }
            if (answer.status >= 400) {
                throw HttpStatusFailure(answer.status, answer.retry_after, request.url);
            }
            const ContentRange range = read_content_range(answer.content_range);
            const bool suffix = first < 0;
            if (answer.status != 206 || range.size < 0 ||
                (file_size_ >= 0 && range.size != file_size_) ||
                (!suffix && (range.first != first || range.last != last)) ||
                (suffix && range.last != range.size - 1)) {
                throw RemoteZipUnusable("réponse à une plage d'octets inattendue");
            }
            if (file_size_ < 0) {
                file_size_ = range.size;
                validator_ = validator_of(answer);
            }
            expected = range.last - range.first + 1;
            return true;
        },
        [&](QByteArrayView chunk) {
            got += chunk.size();
            bytes_received_ += chunk.size();
            if (got > expected) damaged(QStringLiteral("réponse plus longue que la plage"));
            on_chunk(chunk);
            return !request_.keep_going || request_.keep_going();
        });
    (void)head;
    if (got == expected) return true;
    if (request_.keep_going && !request_.keep_going()) return false;
    throw ReasonedFailure("err_interrupted", "Connexion interrompue", QString(), request.url);
}

QByteArray RemoteZip::range_bytes(qint64 first, qint64 last) {
    QByteArray bytes;
    if (!stream_range(first, last, [&bytes](QByteArrayView chunk) { bytes.append(chunk); })) {
        throw RemoteZipUnusable("lecture interrompue");
    }
    return bytes;
}

void RemoteZip::read_directory() {
    const QByteArray tail = range_bytes(-kTailSize, -1);
    const qint64 tail_start = file_size_ - tail.size();
    // The end record whose comment runs exactly to the end of the file.
    qint64 end_at = -1;
    for (qint64 at = tail.size() - kEndRecordSize; at >= 0; --at) {
        Fields fields(QByteArrayView(tail), at);
        if (fields.u32() != kDirectoryEnd) continue;
        Fields comment(QByteArrayView(tail), at + 20);
        if (at + kEndRecordSize + comment.u16() == tail.size()) {
            end_at = at;
            break;
        }
    }
    if (end_at < 0) damaged(QStringLiteral("fin du répertoire central introuvable"));
    Fields end(QByteArrayView(tail), end_at + 10);
    qint64 count = end.u16();
    qint64 directory_size = end.u32();
    qint64 directory_offset = end.u32();
    if (count == 0xFFFF || directory_size == kSaturated32 || directory_offset == kSaturated32) {
        Fields locator(QByteArrayView(tail), end_at - kLocatorSize);
        if (!locator.has(kLocatorSize) || locator.u32() != kZip64Locator) {
            damaged(QStringLiteral("localisateur ZIP64"));
        }
        locator.u32();
        const qint64 record_at = locator.u64();
        const QByteArray record = record_at >= tail_start
                                      ? tail.mid(record_at - tail_start, kZip64EndRecordSize)
                                      : range_bytes(record_at, record_at + kZip64EndRecordSize - 1);
        Fields zip64(QByteArrayView(record), 0);
        if (zip64.u32() != kZip64End) damaged(QStringLiteral("fin ZIP64"));
        zip64.take(20);  // record size, versions, disks
        zip64.u64();     // entries on this disk
        count = zip64.u64();
        directory_size = zip64.u64();
        directory_offset = zip64.u64();
    }
    if (static_cast<quint64>(directory_size) > kLargestZipDirectory ||
        directory_offset > file_size_ - directory_size) {
        damaged(QStringLiteral("répertoire central hors du fichier"));
    }
    const QByteArray directory =
        directory_size == 0 ? QByteArray()
        : directory_offset >= tail_start
            ? tail.mid(directory_offset - tail_start, directory_size)
            : range_bytes(directory_offset, directory_offset + directory_size - 1);
    entries_ = read_entries(QByteArrayView(directory), count, directory_offset);
}

bool RemoteZip::fetch(std::vector<size_t> wanted, const RemoteZipReceiver& receiver) {
    for (const size_t index : wanted) {
        const RemoteZipEntry& entry = entries_.at(index);
        if ((entry.flags & kEncryptedFlag) != 0 || !ZipEntryInflater::reads(entry.method)) {
            throw RemoteZipUnusable("entrée chiffrée ou d'une méthode de compression inconnue");
        }
    }
    std::sort(wanted.begin(), wanted.end(),
              [this](size_t a, size_t b) { return entries_[a].offset < entries_[b].offset; });
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    size_t start = 0;
    while (start < wanted.size()) {
        // Neighbours close enough share one request.
        size_t stop = start + 1;
        while (stop < wanted.size() &&
               entries_[wanted[stop]].offset - entries_[wanted[stop - 1]].end < kMergeGap) {
            ++stop;
        }
        const std::vector<size_t> group(wanted.begin() + static_cast<std::ptrdiff_t>(start),
                                        wanted.begin() + static_cast<std::ptrdiff_t>(stop));
        const qint64 first = entries_[group.front()].offset;
        const qint64 last = entries_[group.back()].end - 1;
        EntryStream stream(entries_, group, first, receiver);
        const bool whole = stream_range(first, last, [&](QByteArrayView chunk) {
            if (receiver.received) receiver.received(chunk.size());
            stream.feed(chunk);
        });
        if (!whole) return false;
        if (!stream.complete()) damaged(QStringLiteral("entrée tronquée"));
        start = stop;
    }
    return true;
}
