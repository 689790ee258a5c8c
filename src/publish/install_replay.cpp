#include "publish/install_replay.h"

#include <zip.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/work_pool.h"
#include "publish/release_digests.h"
#include "publish/release_files.h"
#include "update/archive_extract.h"
#include "update/copy_tree.h"
#include "update/zip_read_source.h"

namespace {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

[[noreturn]] void damaged(const QString& archive, const ServedEntry& entry, const QString& why) {
    throw std::runtime_error(
        QStringLiteral("%1: entry %2: %3").arg(archive, entry.name, why).toStdString());
}

// Inflates the entry to its end: libzip checks the CRC once the last byte is read.
void read_whole(zip_t* archive, zip_uint64_t index, const QString& path, const ServedEntry& entry,
                std::vector<char>& block) {
    const std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive, index, 0));
    if (!file) damaged(path, entry, QString::fromUtf8(zip_strerror(archive)));
    qint64 read = 0;
    for (;;) {
        const zip_int64_t count = zip_fread(file.get(), block.data(), block.size());
        if (count < 0) damaged(path, entry, QString::fromUtf8(zip_file_strerror(file.get())));
        if (count == 0) break;
        read += count;
    }
    if (read != entry.size) {
        damaged(path, entry,
                QStringLiteral("%1 bytes inflated, %2 declared").arg(read).arg(entry.size));
    }
}

}  // namespace

std::vector<ServedEntry> read_every_entry(const QString& archive, int threads) {
    const ZipArchive opened(archive);  // the launcher's own opening checks
    std::vector<std::unique_ptr<zip_t, ZipDiscard>> handles;
    handles.emplace_back(open_zip_for_reading(archive));
    std::vector<ServedEntry> entries(
        static_cast<std::size_t>(zip_get_num_entries(handles.front().get(), 0)));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handles.front().get(), i, ZIP_FL_ENC_GUESS, &stat) != 0) {
            throw std::runtime_error(
                (archive + ": " + zip_strerror(handles.front().get())).toStdString());
        }
        entries[i] = {QString::fromUtf8(stat.name), static_cast<qint64>(stat.size),
                      static_cast<qint64>(stat.comp_size)};
    }
    // One handle a thread, each opened here in turn: opening reads the directory's times
    // through the C library's time zone, which threads share.
    const std::size_t count = pool_threads(threads, std::max<std::size_t>(entries.size(), 1));
    while (handles.size() < count) {
        handles.emplace_back(open_zip_for_reading(archive));
    }
    // Task t reads entries t, t + count, ...: a few large entries spread over the threads.
    run_jobs(count, count, [&](std::size_t t) {
        std::vector<char> block(std::size_t{1} << 18);
        for (std::size_t i = t; i < entries.size(); i += count) {
            read_whole(handles[t].get(), i, archive, entries[i], block);
        }
    });
    return entries;
}

QString dropped_top_folder(const std::vector<ServedEntry>& entries) {
    if (entries.empty()) return {};
    QString top = entries.front().name;
    top.replace(QLatin1Char('\\'), QLatin1Char('/'));
    top = top.left(top.indexOf(QLatin1Char('/')) + 1);
    if (top.isEmpty()) return {};
    for (const ServedEntry& entry : entries) {
        QString name = entry.name;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!name.startsWith(top)) return {};
    }
    return top;
}

void replay_install(const QString& archive, const QString& work, const QString& game_folder) {
    if (!QDir().mkpath(work) || !QDir().mkpath(game_folder)) {
        throw std::runtime_error(("cannot create " + work).toStdString());
    }
    ZipArchive(archive).extract_all(work, [](double) {});
    move_tree(copy_source(work), game_folder);
}

std::map<QString, QString> folder_digests(const QString& folder, int threads) {
    const std::vector<ReleaseFile> files = release_files(folder).files;
    const std::vector<QString> digests = release_digests(files, threads);
    std::map<QString, QString> found;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].folder) {
            found.emplace(files[i].name, digests[i]);
        }
    }
    return found;
}

std::map<QString, QString> installed_digests(const QString& archive, int threads) {
    QTemporaryDir work;
    if (!work.isValid()) {
        throw std::runtime_error("no temporary folder for the extraction");
    }
    replay_install(archive, work.filePath(QStringLiteral("extraction")),
                   work.filePath(QStringLiteral("game")));
    return folder_digests(work.filePath(QStringLiteral("game")), threads);
}
