#include "update/chunk_writer.h"

#include <QFileDevice>
#include <algorithm>
#include <cstring>

#include "update/write_failure.h"

namespace {
constexpr qint64 kBlockSize = 65536;  // the reading of a kept part
}  // namespace

ChunkWriter::ChunkWriter(QFileDevice& file, qint64 kept, bool digest) : file_(file) {
    if (digest) {
        digest_.emplace();
    }
    full_.reserve(kDepth);
    free_.reserve(kDepth);
    for (Chunk& chunk : pool_) {
        // Left uninitialised: the pages are touched only as the body fills them.
        chunk.bytes.reset(new char[static_cast<size_t>(kChunkSize)]);
        free_.push_back(&chunk);
    }
    thread_ = std::thread([this, kept] { run(kept); });
}

ChunkWriter::~ChunkWriter() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            if (filling_ != nullptr && filling_->size > 0 && !failure_) {
                full_.push_back(filling_);
            }
            closing_ = true;
            abandoning_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

ChunkWriter::Chunk* ChunkWriter::free_chunk() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || failure_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    Chunk* chunk = free_.back();
    free_.pop_back();
    chunk->size = 0;
    return chunk;
}

void ChunkWriter::hand_over() {
    if (filling_ == nullptr || filling_->size == 0) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        full_.push_back(std::exchange(filling_, nullptr));
    }
    changed_.notify_all();
}

void ChunkWriter::write(QByteArrayView piece) {
    if (piece.isEmpty()) {
        hand_over();
        return;
    }
    while (!piece.isEmpty()) {
        if (filling_ == nullptr) {
            filling_ = free_chunk();
        }
        // The chunk is this thread's alone until it is handed over.
        const qsizetype taken = std::min(piece.size(), kChunkSize - filling_->size);
        std::memcpy(filling_->bytes.get() + filling_->size, piece.data(),
                    static_cast<size_t>(taken));
        filling_->size += taken;
        piece = piece.sliced(taken);
        if (filling_->size == kChunkSize) {
            hand_over();
        }
    }
}

std::optional<QString> ChunkWriter::finish() {
    hand_over();
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return digest_ ? std::optional<QString>(QString::fromStdString(digest_->hex())) : std::nullopt;
}

bool ChunkWriter::abandoning() const {
    const std::lock_guard lock(mutex_);
    return abandoning_;
}

void ChunkWriter::run(qint64 kept) {
    try {
        if (digest_ && kept > 0) {
            // A long part is read in blocks: a pause need not wait for the whole of it.
            digest_->add_file(file_.fileName(), kept, kBlockSize,
                              [this](qint64) { return !abandoning(); });
        }
        write_all();
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        changed_.notify_all();
    }
}

void ChunkWriter::write_all() {
    for (;;) {
        Chunk* chunk = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || closing_; });
            if (full_.empty()) {
                return;
            }
            chunk = full_.front();
            full_.erase(full_.begin());
        }
        const QByteArrayView bytes(chunk->bytes.get(), chunk->size);
        write_whole(file_, bytes);
        if (digest_) {
            digest_->add(bytes);
        }
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(chunk);
        }
        changed_.notify_all();
    }
}
