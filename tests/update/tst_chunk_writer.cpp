// The writer thread of a download: pieces reach the file whole and in order, a stop or a stall
// writes what is in hand, no more than a few chunks are ever in hand, a failed write keeps a
// prefix and is reported, and the digest taken on the way is the file's, a kept part included.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include "support/file_size_limit.h"
#include "support/test_environment.h"
#include "update/chunk_writer.h"
#include "update/file_digest.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

constexpr qint64 kChunk = 65536;
// Pieces that straddle the writer's chunks.
constexpr qint64 kPiece = kChunk * 5 + 17;
constexpr qint64 kFull = ChunkWriter::kChunkSize;

// Piece `i` of a body whose every piece differs, so that order and losses show.
QByteArray chunk(int i, qint64 size = kChunk) {
    QByteArray bytes(size, '\0');
    for (qint64 at = 0; at < size; ++at) {
        bytes[at] = static_cast<char>((at * 31 + i * 7) % 251);
    }
    return bytes;
}

QByteArray chunks(int from, int count, qint64 size = kChunk) {
    QByteArray all;
    for (int i = from; i < from + count; ++i) all += chunk(i, size);
    return all;
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

#ifdef Q_OS_LINUX
// A named pipe with a small buffer: a write into it waits until the test reads.
struct Pipe {
    explicit Pipe(const QString& path) : file(path) {
        const QByteArray name = QFile::encodeName(path);
        QFile::remove(path);
        if (mkfifo(name.constData(), 0600) != 0) qFatal("mkfifo");
        reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        if (reader < 0 || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            fcntl(reader, F_SETPIPE_SZ, 4096) < 0 || fcntl(reader, F_SETFL, 0) != 0) {
            qFatal("pipe");
        }
        std::signal(SIGPIPE, SIG_IGN);  // a write after the reader went fails instead
    }
    ~Pipe() { close_reader(); }
    QByteArray read(qint64 size) const {
        QByteArray received;
        char block[8192];
        while (received.size() < size) {
            const ssize_t n = ::read(reader, block, sizeof block);
            if (n <= 0) break;
            received.append(block, n);
        }
        return received;
    }
    void close_reader() {
        if (reader >= 0) ::close(reader);
        reader = -1;
    }
    // Closes the reader first, so that a writer still waiting on the pipe fails and ends.
    struct Unread {
        Pipe& pipe;
        ~Unread() { pipe.close_reader(); }
    };

    QFile file;
    int reader = -1;
};
#endif

}  // namespace

class TestChunkWriter : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    // A fresh file, and a resumed one whose kept part (not a whole number of chunks) is
    // hashed before the new chunks.
    void digest_is_the_whole_file_s_data() {
        QTest::addColumn<qint64>("kept");
        QTest::newRow("fresh") << qint64{0};
        QTest::newRow("resumed") << 2 * kChunk + 123;
    }
    void digest_is_the_whole_file_s() {
        QFETCH(qint64, kept);
        const QString path = TestEnvironment::write(dir_.filePath(QStringLiteral("archive")),
                                                    chunks(100, 3).left(kept));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append | QIODevice::Unbuffered));
        ChunkWriter writer(file, kept, true);
        for (int i = 0; i < 7; ++i) writer.write(chunk(i, kPiece));
        writer.write(chunk(7).left(10));  // the short last piece
        const std::optional<QString> digest = writer.finish();
        file.close();
        QCOMPARE(read(path), chunks(100, 3).left(kept) + chunks(0, 7, kPiece) + chunk(7).left(10));
        QVERIFY(digest.has_value());
        QCOMPARE(*digest, sha256_file(path));
    }

    void no_digest_unless_asked() {
        QFile file(dir_.filePath(QStringLiteral("plain")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        ChunkWriter writer(file, 0, false);
        writer.write(chunk(0));
        QCOMPARE(writer.finish(), std::nullopt);
        file.close();
        QCOMPARE(read(file.fileName()), chunk(0));
    }

#ifdef Q_OS_LINUX
    // Into a pipe that nobody reads yet, the writer holds one chunk in its write and queues two
    // more; a further byte waits for the file: memory stays flat.
    void at_most_a_few_chunks_in_hand() {
        Pipe pipe(dir_.filePath(QStringLiteral("fifo")));
        ChunkWriter writer(pipe.file, 0, false);
        for (int i = 0; i < ChunkWriter::kDepth; ++i) writer.write(chunk(i, kFull));
        std::future<void> further = std::async(
            std::launch::async, [&] { writer.write(chunk(ChunkWriter::kDepth).left(1)); });
        const Pipe::Unread unread(pipe);  // on a failure, frees whatever waits on the pipe
        const bool waited =
            further.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout;
        const QByteArray received = pipe.read(ChunkWriter::kDepth * kFull);
        further.get();
        writer.finish();
        QVERIFY(waited);
        QVERIFY(received == chunks(0, ChunkWriter::kDepth, kFull));
        QCOMPARE(pipe.read(1), chunk(ChunkWriter::kDepth).left(1));
    }

    // A writer ended (a pause, a cancel, a failed transfer) while the file takes nothing still
    // writes every piece it took, in order, the chunk it was filling included.
    void a_stop_writes_the_chunks_in_hand() {
        Pipe pipe(dir_.filePath(QStringLiteral("fifo")));
        auto writer = std::make_unique<ChunkWriter>(pipe.file, 0, false);
        const QByteArray body =
            chunks(0, ChunkWriter::kDepth - 1, kFull) + chunk(ChunkWriter::kDepth, kChunk);
        writer->write(body);
        std::future<void> stopped = std::async(std::launch::async, [&] {
            writer.reset();
            pipe.file.close();  // the end of what the pipe gets
        });
        const Pipe::Unread unread(pipe);
        QTest::qWait(100);  // the stop begins while the pipe is full
        const QByteArray received = pipe.read(body.size() + kChunk);
        QVERIFY(received == body);
    }
#endif

    // A body that stalls has what came in the file while the writer waits for more; without
    // the stall's empty piece a part chunk waits to be filled.
    void a_stall_puts_what_came_into_the_file() {
        QFile file(dir_.filePath(QStringLiteral("stalled")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        ChunkWriter writer(file, 0, false);
        writer.write(chunk(0));
        writer.write(chunk(1).left(100));
        QCOMPARE(QFileInfo(file.fileName()).size(), 0);
        writer.write(QByteArrayView());
        QTRY_COMPARE(QFileInfo(file.fileName()).size(), kChunk + 100);
        writer.write(chunk(2));
        writer.finish();
        file.close();
        QCOMPARE(read(file.fileName()), chunk(0) + chunk(1).left(100) + chunk(2));
    }

#ifdef Q_OS_LINUX

    // A write that fails after a few chunks (the file may grow no further): the file holds a
    // prefix of what was handed over, and the failure reaches the one handing chunks over.
    void failed_write_keeps_a_prefix_and_is_reported() {
        const QString path = dir_.filePath(QStringLiteral("limited"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        bool reported = false;
        {
            const FileSizeLimit limit(2 * kChunk + kChunk / 2);
            ChunkWriter writer(file, 0, true);
            try {
                for (int i = 0; i < 40; ++i) writer.write(chunk(i));
                writer.finish();
            } catch (const std::runtime_error& failure) {
                reported = true;
                // The reason names the file last, shortened.
                QVERIFY2(QString::fromUtf8(failure.what()).endsWith(QStringLiteral("/limited)")),
                         failure.what());
            }
        }
        file.close();
        QVERIFY(reported);
        const QByteArray written = read(path);
        QVERIFY(written.size() <= 2 * kChunk + kChunk / 2);
        QVERIFY(written == chunks(0, 3).left(written.size()));
    }
#endif
};

QTEST_GUILESS_MAIN(TestChunkWriter)
#include "tst_chunk_writer.moc"
