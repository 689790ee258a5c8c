#include "game/save_export.h"

#include <zip.h>

#include <QFileInfo>
#include <memory>

#include "update/zip_error_text.h"

namespace {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Names rather than paths: the dialog that shows the text is small.
[[noreturn]] void fail(const QString& subject, const QString& reason) {
    throw SaveExportError(QStringLiteral("%1 : %2").arg(subject, reason).toStdString());
}

[[noreturn]] void fail(const QString& subject, zip_t* archive) {
    fail(subject, QString::fromUtf8(zip_strerror(archive)));
}

}  // namespace

void export_save(const QString& save_file, const QString& destination) {
    const QFileInfo save(save_file);
    const QFileInfo target(destination);
    if (target.exists() && target.canonicalFilePath() == save.canonicalFilePath()) {
        fail(target.fileName(), QStringLiteral("l'archive remplacerait la sauvegarde elle-même"));
    }

    int code = 0;
    // Truncation reads nothing of a file already there: whatever it holds is replaced at the
    // end. libzip takes UTF-8 names on Windows too.
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(destination.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        fail(target.fileName(), zip_error_text(code));
    }
    // The source opens and reads the file only while the archive closes; it dates the entry
    // with the file's modification time.
    zip_source_t* source = zip_source_file(archive.get(), save_file.toUtf8().constData(), 0, -1);
    if (source == nullptr) {
        fail(save.fileName(), archive.get());
    }
    const zip_int64_t index =
        zip_file_add(archive.get(), save.fileName().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail(target.fileName(), archive.get());
    }
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 0) < 0) {
        fail(target.fileName(), archive.get());
    }
    // zip_close writes a temporary file beside the destination and renames it over only when
    // the archive is whole; on failure it removes that file and leaves the archive open. The
    // failure may be the save's (gone, unreadable) as well as the destination's.
    if (zip_close(archive.get()) < 0) {
        fail(save.fileName() + QStringLiteral(" → ") + target.fileName(), archive.get());
    }
    archive.release();  // closed and freed by zip_close
}
