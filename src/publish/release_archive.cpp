#include "publish/release_archive.h"

#include <zlib.h>

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/work_pool.h"

namespace {

constexpr quint32 kMax32 = 0xFFFFFFFFU;
constexpr quint16 kMax16 = 0xFFFFU;
// Below this a deflated file cannot reach 4 GiB, so its local header needs no ZIP64 sizes:
// zlib adds at most 5 bytes per 16 KiB, stored runs 5 per 64 KiB, and each run's end a few
// bytes per block of kBlock: under 0.05 %, 2 MiB of the 16 MiB left.
constexpr qint64 kZip64Size = 0xFF000000LL;
constexpr qint64 kDictionary = 32 * 1024;
// Pieces are stored or deflated by blocks of this size; smaller tails are always deflated.
constexpr qint64 kBlock = 64 * 1024;
constexpr qint64 kSmallestStored = 16 * 1024;
// A chi-square of byte counts below this costs Huffman codes under 0.6 % on 16 KiB, 0.14 % on
// 64 KiB; noise stays far under it.
constexpr qint64 kEvenCounts = 1024;
constexpr int kSeenBits = 14;               // the table of 4-byte words seen
constexpr quint16 kDosDate = (1 << 5) | 1;  // 1980-01-01
constexpr quint16 kMadeByUnix = 3 << 8;
constexpr quint16 kUtf8Names = 1 << 11;

void put16(QByteArray& out, quint16 value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}
void put32(QByteArray& out, quint32 value) {
    put16(out, static_cast<quint16>(value & 0xFFFF));
    put16(out, static_cast<quint16>(value >> 16));
}
void put64(QByteArray& out, quint64 value) {
    put32(out, static_cast<quint32>(value & kMax32));
    put32(out, static_cast<quint32>(value >> 32));
}
quint32 low32(qint64 value) { return value >= kMax32 ? kMax32 : static_cast<quint32>(value); }

struct Piece {
    std::size_t item = 0;
    qint64 offset = 0;
    qint64 length = 0;
    bool last = false;
};

struct Deflated {
    QByteArray data;
    quint32 crc = 0;
    bool done = false;
};

// Appends `length` bytes at `input` as raw Deflate, primed with the `primed` bytes before them;
// `last` ends the stream, else it ends on a byte boundary (a sync flush) for more to follow.
void deflate_run(z_stream& stream, QByteArray& out, const Bytef* input, qint64 primed,
                 qint64 length, bool last) {
    if (deflateReset(&stream) != Z_OK ||
        (primed > 0 &&
         deflateSetDictionary(&stream, input - primed, static_cast<uInt>(primed)) != Z_OK)) {
        throw std::runtime_error("zlib: deflate failed");
    }
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(length))) +
               64);
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(length);
    int result = Z_OK;
    for (;;) {
        const qsizetype written = start + static_cast<qsizetype>(stream.total_out);
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + written;
        stream.avail_out = static_cast<uInt>(out.size() - written);
        result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (result == Z_STREAM_ERROR || (last ? result == Z_STREAM_END : stream.avail_out > 0)) {
            break;
        }
        out.resize(out.size() * 2);
    }
    out.resize(start + static_cast<qsizetype>(stream.total_out));
    if (result == Z_STREAM_ERROR) {
        throw std::runtime_error("zlib: deflate failed");
    }
}

// Appends `length` bytes as stored Deflate blocks, the stream being on a byte boundary.
void store_run(QByteArray& out, const char* input, qint64 length, bool last) {
    while (length > 0) {
        const auto count = static_cast<quint16>(std::min<qint64>(length, kMax16));
        length -= count;
        out.append(static_cast<char>(last && length == 0 ? 1 : 0));  // BFINAL, BTYPE 00
        put16(out, count);
        put16(out, static_cast<quint16>(~count));
        out.append(input, count);
        input += count;
    }
}

// Whether Deflate would not shrink the `size` bytes at `bytes` (the `before` bytes before them
// can be matched too): their byte counts are nearly even, so Huffman codes gain at most 0.6 %,
// and hardly any 4 bytes repeat, so there is nothing to match. Such bytes are where zlib's
// match search is slowest (68 MB/s against 420 on text); this look costs a fraction of it.
// It reads the bytes alone, so the archive does not depend on the machine or the threads.
bool looks_incompressible(const unsigned char* bytes, qint64 before, qint64 size,
                          std::vector<quint32>& seen) {
    if (size < kSmallestStored) {
        return false;
    }
    std::array<qint64, 256> counts{};
    for (qint64 i = 0; i < size; ++i) {
        ++counts[bytes[i]];
    }
    // Pearson's chi-square against even counts, times `size`, in integers (no rounding that
    // could differ between machines); noise gives about 255.
    qint64 squares = 0;
    for (const qint64 count : counts) {
        squares += count * count;
    }
    if (256 * squares - size * size >= kEvenCounts * size) {
        return false;
    }
    std::fill(seen.begin(), seen.end(), 0U);
    qint64 repeats = 0;
    for (qint64 i = -before; i + 4 <= size; ++i) {
        // Little-endian on any machine, so the table and the count are the same everywhere.
        const quint32 word = quint32{bytes[i]} | (quint32{bytes[i + 1]} << 8U) |
                             (quint32{bytes[i + 2]} << 16U) | (quint32{bytes[i + 3]} << 24U);
        quint32& slot = seen[(word * 2654435761U) >> (32 - kSeenBits)];
        repeats += i >= 0 && slot == word;
        slot = word;
    }
    return repeats * 256 < size;
}

// The piece's bytes as raw Deflate, primed with what precedes it; a last piece ends the
// stream, any other ends on a byte boundary (a sync flush) for the next to follow. Each run of
// blocks that looks incompressible is stored, the others deflated.
Deflated deflate_piece(const ArchiveItem& item, const Piece& piece) {
    QFile file(item.source);
    const qint64 primed = std::min(piece.offset, kDictionary);
    const qint64 wanted = primed + piece.length;
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        !file.seek(piece.offset - primed) || (bytes = file.read(wanted)).size() != wanted) {
        throw std::runtime_error(QStringLiteral("%1: unreadable or shorter than listed (%2)")
                                     .arg(item.source, file.error() == QFileDevice::NoError
                                                           ? QStringLiteral("changed")
                                                           : file.errorString())
                                     .toStdString());
    }
    const auto* input = reinterpret_cast<const Bytef*>(bytes.constData()) + primed;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib: deflateInit2 failed");
    }
    Deflated out;
    out.crc = static_cast<quint32>(crc32(0L, input, static_cast<uInt>(piece.length)));
    out.data.reserve(static_cast<qsizetype>(piece.length + piece.length / 64 + 64));
    std::vector<quint32> seen(std::size_t{1} << kSeenBits);
    const auto stored = [&](qint64 at) {
        return looks_incompressible(input + at, std::min(primed + at, kDictionary),
                                    std::min(kBlock, piece.length - at), seen);
    };
    try {
        qint64 at = 0;
        bool run_stored = piece.length > 0 && stored(0);
        do {
            qint64 end = at;
            bool next_stored = run_stored;
            while (end < piece.length && next_stored == run_stored) {
                end = std::min(end + kBlock, piece.length);
                next_stored = end < piece.length && stored(end);
            }
            const bool last = piece.last && end == piece.length;
            if (run_stored) {
                store_run(out.data, reinterpret_cast<const char*>(input) + at, end - at, last);
            } else {
                deflate_run(stream, out.data, input + at, std::min(primed + at, kDictionary),
                            end - at, last);
            }
            at = end;
            run_stored = next_stored;
        } while (at < piece.length);
    } catch (...) {
        deflateEnd(&stream);
        throw;
    }
    deflateEnd(&stream);
    out.done = true;
    return out;
}

// What the central directory says of one entry.
struct Written {
    quint32 crc = 0;
    qint64 compressed = 0;
    qint64 offset = 0;
};

class ArchiveWriter {
public:
    ArchiveWriter(const QString& path, const std::vector<ArchiveItem>& items,
                  const ArchiveOptions& options)
        : file_(path), items_(items), threads_(pool_threads(options.threads)) {
        const qint64 piece_size = std::max<qint64>(options.piece_size, 1);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (is_folder(items_[i])) {
                continue;
            }
            const qint64 size = items_[i].size;
            qint64 offset = 0;
            do {
                const qint64 length = std::min(piece_size, size - offset);
                pieces_.push_back({i, offset, length, offset + length == size});
                offset += length;
            } while (offset < size);
        }
        results_.resize(pieces_.size());
        window_ = threads_ * 4;
    }

    void write() {
        if (!file_.open(QIODevice::WriteOnly)) {
            throw failure();
        }
        std::exception_ptr writer_failure;
        std::jthread writer([&] {
            try {
                write_entries();
            } catch (...) {
                writer_failure = std::current_exception();
                abandon();
            }
        });
        try {
            run_jobs(pieces_.size(), threads_, [this](std::size_t index) {
                if (!wait_for_room(index)) {
                    return;
                }
                try {
                    publish(index, deflate_piece(items_[pieces_[index].item], pieces_[index]));
                } catch (...) {
                    abandon();  // the writer waits for this piece, the pieces after it for room
                    throw;
                }
            });
        } catch (...) {
            abandon();
            writer.join();
            throw;
        }
        writer.join();
        if (writer_failure) {
            std::rethrow_exception(writer_failure);
        }
        if (!file_.commit()) {
            throw failure();
        }
    }

private:
    static bool is_folder(const ArchiveItem& item) { return item.name.endsWith('/'); }
    static bool needs_zip64_sizes(const ArchiveItem& item) { return item.size >= kZip64Size; }

    std::runtime_error failure() const {
        return std::runtime_error(
            QStringLiteral("%1: %2").arg(file_.fileName(), file_.errorString()).toStdString());
    }

    // Pieces are taken in order; one too far ahead of the writer waits, so memory stays bounded.
    bool wait_for_room(std::size_t index) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abandoned_ || index < written_ + window_; });
        return !abandoned_;
    }
    void publish(std::size_t index, Deflated result) {
        const std::lock_guard lock(mutex_);
        results_[index] = std::move(result);
        changed_.notify_all();
    }
    void abandon() {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }
    // The next piece once deflated; nothing when the work was abandoned.
    std::optional<Deflated> take(std::size_t index) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abandoned_ || results_[index].done; });
        if (abandoned_) {
            return std::nullopt;
        }
        Deflated result = std::move(results_[index]);
        results_[index] = Deflated{};
        ++written_;
        changed_.notify_all();
        return result;
    }

    void put(const QByteArray& bytes) {
        if (file_.write(bytes) != bytes.size()) {
            throw failure();
        }
    }

    void write_entries() {
        std::vector<Written> written(items_.size());
        std::size_t next_piece = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const ArchiveItem& item = items_[i];
            Written& entry = written[i];
            entry.offset = file_.pos();
            put(local_header(item));
            if (is_folder(item)) {
                continue;
            }
            quint32 crc = 0;
            for (;;) {
                const Piece& piece = pieces_[next_piece];
                std::optional<Deflated> result = take(next_piece++);
                if (!result) {
                    return;
                }
                put(result->data);
                entry.compressed += result->data.size();
                crc = static_cast<quint32>(
                    crc32_combine(crc, result->crc, static_cast<z_off_t>(piece.length)));
                if (piece.last) {
                    break;
                }
            }
            entry.crc = crc;
            if (!needs_zip64_sizes(item) && entry.compressed >= kMax32) {
                throw std::runtime_error("a deflated entry passed 4 GiB without ZIP64 sizes");
            }
            fill_local_header(item, entry);
        }
        const qint64 directory_offset = file_.pos();
        for (std::size_t i = 0; i < items_.size(); ++i) {
            put(central_header(items_[i], written[i]));
        }
        put(directory_end(directory_offset, file_.pos() - directory_offset));
    }

    static quint16 flags(const ArchiveItem& item) {
        const bool ascii = std::all_of(item.name.begin(), item.name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return ascii ? 0 : kUtf8Names;
    }
    static quint16 method(const ArchiveItem& item) { return is_folder(item) ? 0 : Z_DEFLATED; }
    static quint16 needed(bool zip64) { return zip64 ? 45 : 20; }

    // Sizes and CRC are filled in once the data is written.
    static QByteArray local_header(const ArchiveItem& item) {
        const bool zip64 = needs_zip64_sizes(item);
        QByteArray out;
        put32(out, 0x04034b50);
        put16(out, needed(zip64));
        put16(out, flags(item));
        put16(out, method(item));
        put16(out, 0);  // time 00:00
        put16(out, kDosDate);
        put32(out, 0);  // CRC
        put32(out, zip64 ? kMax32 : 0);
        put32(out, zip64 ? kMax32 : 0);
        put16(out, static_cast<quint16>(item.name.size()));
        put16(out, zip64 ? 20 : 0);
        out.append(item.name);
        if (zip64) {
            put16(out, 0x0001);
            put16(out, 16);
            put64(out, 0);
            put64(out, 0);
        }
        return out;
    }

    void fill_local_header(const ArchiveItem& item, const Written& entry) {
        const qint64 end = file_.pos();
        QByteArray crc;
        put32(crc, entry.crc);
        QByteArray sizes;
        if (needs_zip64_sizes(item)) {
            put64(sizes, static_cast<quint64>(item.size));
            put64(sizes, static_cast<quint64>(entry.compressed));
        } else {
            put32(sizes, static_cast<quint32>(entry.compressed));
            put32(sizes, static_cast<quint32>(item.size));
        }
        const qint64 sizes_at = needs_zip64_sizes(item) ? 30 + item.name.size() + 4 : 18;
        if (!file_.seek(entry.offset + 14)) {
            throw failure();
        }
        put(crc);
        if (!file_.seek(entry.offset + sizes_at)) {
            throw failure();
        }
        put(sizes);
        if (!file_.seek(end)) {
            throw failure();
        }
    }

    static QByteArray central_header(const ArchiveItem& item, const Written& entry) {
        const bool zip64_sizes = needs_zip64_sizes(item);
        const bool zip64_offset = entry.offset >= kMax32;
        QByteArray extra;
        if (zip64_sizes || zip64_offset) {
            put16(extra, 0x0001);
            put16(extra, static_cast<quint16>((zip64_sizes ? 16 : 0) + (zip64_offset ? 8 : 0)));
            if (zip64_sizes) {
                put64(extra, static_cast<quint64>(item.size));
                put64(extra, static_cast<quint64>(entry.compressed));
            }
            if (zip64_offset) {
                put64(extra, static_cast<quint64>(entry.offset));
            }
        }
        const quint16 version = needed(!extra.isEmpty());
        const quint32 mode = is_folder(item) ? 040755 : item.executable ? 0100755 : 0100644;
        QByteArray out;
        put32(out, 0x02014b50);
        put16(out, kMadeByUnix | version);
        put16(out, version);
        put16(out, flags(item));
        put16(out, method(item));
        put16(out, 0);
        put16(out, kDosDate);
        put32(out, entry.crc);
        put32(out, zip64_sizes ? kMax32 : static_cast<quint32>(entry.compressed));
        put32(out, zip64_sizes ? kMax32 : static_cast<quint32>(item.size));
        put16(out, static_cast<quint16>(item.name.size()));
        put16(out, static_cast<quint16>(extra.size()));
        put16(out, 0);                                            // comment
        put16(out, 0);                                            // disk
        put16(out, 0);                                            // internal attributes
        put32(out, (mode << 16) | (is_folder(item) ? 0x10 : 0));  // 0x10: the MS-DOS folder bit
        put32(out, low32(entry.offset));
        out.append(item.name);
        out.append(extra);
        return out;
    }

    QByteArray directory_end(qint64 offset, qint64 size) const {
        const auto count = static_cast<qint64>(items_.size());
        QByteArray out;
        if (count >= kMax16 || offset >= kMax32 || size >= kMax32) {
            const qint64 record_at = offset + size;
            put32(out, 0x06064b50);
            put64(out, 44);  // the record's size after this field
            put16(out, kMadeByUnix | 45);
            put16(out, 45);
            put32(out, 0);
            put32(out, 0);
            put64(out, static_cast<quint64>(count));
            put64(out, static_cast<quint64>(count));
            put64(out, static_cast<quint64>(size));
            put64(out, static_cast<quint64>(offset));
            put32(out, 0x07064b50);
            put32(out, 0);
            put64(out, static_cast<quint64>(record_at));
            put32(out, 1);
        }
        const quint16 count16 = count >= kMax16 ? kMax16 : static_cast<quint16>(count);
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, count16);
        put16(out, count16);
        put32(out, low32(size));
        put32(out, low32(offset));
        put16(out, 0);  // comment
        return out;
    }

    QSaveFile file_;
    const std::vector<ArchiveItem>& items_;
    const std::size_t threads_;
    std::vector<Piece> pieces_;
    std::vector<Deflated> results_;
    std::size_t window_ = 0;
    std::size_t written_ = 0;  // pieces the writer has taken
    bool abandoned_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace

void write_archive(const QString& path, const std::vector<ArchiveItem>& items,
                   const ArchiveOptions& options) {
    ArchiveWriter(path, items, options).write();
}
