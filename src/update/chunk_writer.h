#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "update/file_digest.h"

class QFileDevice;

// Writes the chunks of a download into its file on a thread of its own, so that receiving
// (and decrypting) one chunk overlaps writing the one before. At most kDepth chunks are in
// hand at a time: memory stays flat, and a pause or a cancel stops within them. Chunks reach
// the file whole and in order, so the file only ever holds a prefix of the body.
class ChunkWriter {
public:
    static constexpr int kDepth = 3;

    // `file` is open for writing and outlives the writer. With `digest`, the file's first
    // `kept` bytes (a resumed part) are hashed first, then every chunk as it is written.
    ChunkWriter(QFileDevice& file, qint64 kept, bool digest);
    // Writes what is in hand, then ends the thread; a failure then goes unreported.
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Hands a copy of `chunk` over, waiting while kDepth chunks are in hand. Throws the
    // writer's failure once it has one; nothing more is written after a failure.
    void write(QByteArrayView chunk);
    // Waits until every chunk is in the file and ends the thread. Throws the writer's failure;
    // returns the digest of the whole file when one was asked for.
    std::optional<QString> finish();

private:
    void run(qint64 kept);
    void write_all();
    bool abandoning() const;

    QFileDevice& file_;
    std::optional<Sha256> digest_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> full_;   // handed over, not yet written
    std::vector<QByteArray> free_;  // buffers to reuse
    bool closing_ = false;          // no more chunks will come
    bool abandoning_ = false;       // the download stopped early: no digest is needed
    std::exception_ptr failure_;
    std::thread thread_;
};
