#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "update/file_digest.h"

class QFileDevice;

// Writes a download into its file on a thread of its own, so that receiving (and decrypting)
// the body overlaps writing it. The pieces of the body are copied once, into the chunk being
// filled, one of a pool of kDepth chunks made once; the thread wakes for a full chunk (or the
// last), so that a write and a wake-up serve a whole chunk. Memory stays flat, and a pause or a
// cancel stops within the pool. Chunks reach the file whole and in order, so the file only ever
// holds a prefix of the body.
class ChunkWriter {
public:
    static constexpr int kDepth = 3;
    // A pool that stays within a core's cache: chunks of 256 KiB or 1 MiB made fewer calls but
    // cost more system time in the writes than the calls saved.
    static constexpr qsizetype kChunkSize = qsizetype{128} << 10;

    // `file` is open for writing and outlives the writer. With `digest`, the file's first
    // `kept` bytes (a resumed part) are hashed first, then every chunk as it is written.
    ChunkWriter(QFileDevice& file, qint64 kept, bool digest);
    // Writes what is in hand, then ends the thread; a failure then goes unreported.
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Copies `piece` into the chunk being filled, handing each full one over, and waits while
    // every chunk of the pool is in hand. An empty piece hands over the chunk being filled as it
    // is: the body stalls, and the file is to hold what came. Throws the writer's failure once
    // it has one; nothing more is written after a failure.
    void write(QByteArrayView piece);
    // Waits until every chunk is in the file and ends the thread. Throws the writer's failure;
    // returns the digest of the whole file when one was asked for.
    std::optional<QString> finish();

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        qsizetype size = 0;
    };

    // The next chunk to fill, waiting for one while the pool is in hand.
    Chunk* free_chunk();
    // Queues the chunk being filled, when it holds anything.
    void hand_over();
    void run(qint64 kept);
    void write_all();
    bool abandoning() const;

    QFileDevice& file_;
    std::optional<Sha256> digest_;
    std::array<Chunk, kDepth> pool_;
    Chunk* filling_ = nullptr;  // the caller's alone
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Chunk*> full_;  // handed over, not yet written, in order
    std::vector<Chunk*> free_;
    bool closing_ = false;     // no more chunks will come
    bool abandoning_ = false;  // the download stopped early: no digest is needed
    std::exception_ptr failure_;
    std::thread thread_;
};
