#include "update/zip_read_source.h"

#include <zip.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "update/archive_extract.h"
#include "update/zip_error_text.h"

namespace {

constexpr qint64 kBlockSize = 64 * 1024;

// The file, the reader's offset in it, and the block last read.
struct ReadSource {
    QFile file;
    qint64 size = 0;
    qint64 offset = 0;
    qint64 block_start = 0;
    std::vector<char> block;
    zip_error_t error;

    zip_int64_t fail(int code) {
        zip_error_set(&error, code, 0);
        return -1;
    }

    zip_int64_t read(char* out, zip_uint64_t wanted) {
        qint64 copied = 0;
        const qint64 want =
            static_cast<qint64>(std::min(wanted, static_cast<zip_uint64_t>(size - offset)));
        while (copied < want) {
            const auto held = static_cast<qint64>(block.size());
            if (offset < block_start || offset >= block_start + held) {
                if (file.pos() != offset && !file.seek(offset)) {
                    return fail(ZIP_ER_SEEK);
                }
                block.resize(static_cast<size_t>(kBlockSize));
                const qint64 got = file.read(block.data(), kBlockSize);
                if (got <= 0) {
                    return fail(ZIP_ER_READ);
                }
                block.resize(static_cast<size_t>(got));
                block_start = offset;
                continue;
            }
            const qint64 n = std::min(want - copied, block_start + held - offset);
            std::memcpy(out + copied, block.data() + (offset - block_start),
                        static_cast<size_t>(n));
            copied += n;
            offset += n;
        }
        return copied;
    }
};

zip_int64_t source_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* source = static_cast<ReadSource*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN: source->offset = 0; return 0;
        case ZIP_SOURCE_READ: return source->read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = static_cast<zip_uint64_t>(source->size);
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&source->error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&source->error);
            delete source;
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t offset = zip_source_seek_compute_offset(
                static_cast<zip_uint64_t>(source->offset), static_cast<zip_uint64_t>(source->size),
                data, length, &source->error);
            if (offset < 0) {
                return -1;
            }
            source->offset = offset;
            return 0;
        }
        case ZIP_SOURCE_TELL: return source->offset;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, -1);
        default: return source->fail(ZIP_ER_OPNOTSUPP);
    }
}

ArchiveError open_failure(const QString& path, int code) {
    return ArchiveError(QStringLiteral("%1 : %2").arg(path, zip_error_text(code)).toStdString());
}

}  // namespace

zip* open_zip_for_reading(const QString& path) {
    auto state = std::make_unique<ReadSource>();
    state->file.setFileName(path);
    if (!state->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw open_failure(path, ZIP_ER_OPEN);
    }
    state->size = state->file.size();
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(source_callback, state.get(), &error);
    if (!source) {
        zip_error_fini(&state->error);
        zip_error_fini(&error);
        throw open_failure(path, ZIP_ER_MEMORY);
    }
    state.release();  // the source frees it
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        throw open_failure(path, code);
    }
    zip_error_fini(&error);
    return archive;
}
