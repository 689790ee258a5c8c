#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One entry of an archive the publisher writes.
struct ArchiveItem {
    QByteArray name;  // UTF-8, "/"-separated; a folder's ends with "/"
    QString source;   // the file the entry holds; empty for a folder
    bool executable = false;
    qint64 size = 0;  // the source's size: the file must hold that many bytes when it is read
};

struct ArchiveOptions {
    int threads = 0;                      // 0: one per core
    qint64 piece_size = qint64{1} << 20;  // bytes deflated at a time, on any thread
};

// Writes a ZIP archive at `path` with `items` in the order given: files deflated, folders
// stored; every entry dated 1980-01-01 00:00 with the Unix mode 0100644, 0100755 (executable)
// or 040755, so the same items give the same bytes on any machine and with any thread count.
// ZIP64 records are written where sizes, offsets or the entry count need them.
//
// Files are cut into pieces of `piece_size` bytes deflated in parallel, each with the 32 KiB
// before it as dictionary and ended on a byte boundary, so the pieces of a file make one
// Deflate stream; memory stays a few pieces per thread whatever the sizes. Blocks of a piece
// that Deflate would not shrink (judged from their bytes alone) go in as stored blocks. The
// archive is written beside `path` and renamed into place. Throws std::runtime_error.
void write_archive(const QString& path, const std::vector<ArchiveItem>& items,
                   const ArchiveOptions& options = {});
