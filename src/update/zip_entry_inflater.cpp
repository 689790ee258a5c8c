#include "update/zip_entry_inflater.h"

#include <utility>

#include "update/archive_extract.h"

namespace {

constexpr qsizetype kOutputSize = 256 * 1024;

}  // namespace

ZipEntryInflater::ZipEntryInflater(QString context) : context_(std::move(context)) {
    output_.resize(kOutputSize);
}

ZipEntryInflater::~ZipEntryInflater() { end_stream(); }

void ZipEntryInflater::damaged(const QString& why) const {
    throw ArchiveError(QStringLiteral("%1 : %2").arg(context_, why).toStdString());
}

void ZipEntryInflater::end_stream() {
    if (inflating_) {
        inflateEnd(&stream_);
        inflating_ = false;
    }
}

void ZipEntryInflater::begin(const ZipEntryFacts& entry) {
    end_stream();
    entry_ = entry;
    produced_ = 0;
    crc_ = crc32(0L, Z_NULL, 0);
    ended_ = false;
    if (entry_.method == Z_DEFLATED) {
        stream_ = {};
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) damaged(QStringLiteral("zlib"));
        inflating_ = true;
    }
}

void ZipEntryInflater::feed(QByteArrayView stored, const Sink& sink) {
    if (entry_.method != Z_DEFLATED) {
        deliver(stored, sink);
        return;
    }
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    stream_.avail_in = static_cast<uInt>(stored.size());
    while (stream_.avail_in > 0 && !ended_) {
        stream_.next_out = reinterpret_cast<Bytef*>(output_.data());
        stream_.avail_out = static_cast<uInt>(output_.size());
        const int code = inflate(&stream_, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END) {
            damaged(QStringLiteral("données compressées de %1").arg(entry_.name));
        }
        ended_ = code == Z_STREAM_END;
        deliver(QByteArrayView(output_).first(output_.size() - stream_.avail_out), sink);
    }
    if (stream_.avail_in > 0) damaged(QStringLiteral("données en trop"));
}

void ZipEntryInflater::deliver(QByteArrayView content, const Sink& sink) {
    if (content.isEmpty()) return;
    produced_ += content.size();
    if (produced_ > entry_.size) {
        damaged(QStringLiteral("%1 plus grand qu'annoncé").arg(entry_.name));
    }
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(content.data()),
                 static_cast<uInt>(content.size()));
    sink(content);
}

void ZipEntryInflater::finish() {
    const bool truncated = inflating_ && !ended_;
    end_stream();
    if (truncated) damaged(QStringLiteral("données compressées tronquées"));
    if (produced_ != entry_.size || crc_ != entry_.crc) {
        damaged(QStringLiteral("CRC de %1").arg(entry_.name));
    }
}
