#include "update/chunk_writer.h"

#include <QFileDevice>
#include <cstring>

#include "update/write_failure.h"

namespace {
constexpr qint64 kBlockSize = 65536;  // the reading of a kept part
}  // namespace

ChunkWriter::ChunkWriter(QFileDevice& file, qint64 kept, bool digest) : file_(file), free_(kDepth) {
    if (digest) {
        digest_.emplace();
    }
    thread_ = std::thread([this, kept] { run(kept); });
}

ChunkWriter::~ChunkWriter() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            abandoning_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

void ChunkWriter::write(QByteArrayView chunk) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty() || failure_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    QByteArray buffer = std::move(free_.back());
    free_.pop_back();
    lock.unlock();
    // The buffer is this thread's alone until it is queued; its capacity is kept from use to use.
    buffer.resize(chunk.size());
    std::memcpy(buffer.data(), chunk.data(), static_cast<size_t>(chunk.size()));
    lock.lock();
    full_.push_back(std::move(buffer));
    lock.unlock();
    changed_.notify_all();
}

std::optional<QString> ChunkWriter::finish() {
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
        QByteArray chunk;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || closing_; });
            if (full_.empty()) {
                return;
            }
            chunk = std::move(full_.front());
            full_.pop_front();
        }
        write_whole(file_, chunk);
        if (digest_) {
            digest_->add(chunk);
        }
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(std::move(chunk));
        }
        changed_.notify_all();
    }
}
