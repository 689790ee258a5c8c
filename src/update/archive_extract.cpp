#include "update/archive_extract.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/existing_path.h"
#include "core/logging.h"
#include "core/work_pool.h"
#include "update/windows_names.h"
#include "update/write_failure.h"
#include "update/zip_entry_inflater.h"
#include "update/zip_entry_spans.h"
#include "update/zip_error_text.h"
#include "update/zip_format.h"
#include "update/zip_read_source.h"

namespace {

constexpr unsigned int kFileTypeMask = 0170000;
constexpr unsigned int kSymbolicLink = 0120000;
constexpr qint64 kBlockSize = 256 * 1024;
constexpr qint64 kProgressEvery = 50;
// Inflating is what costs: up to 8 threads still gained on a warm page cache (15 cores).
constexpr std::size_t kMostThreads = 8;

// Where entry `name` lands inside `folder` (absolute, clean), or nothing when it would not land
// strictly inside: an absolute or drive-letter name, or one that climbs out with "..".
std::optional<QString> target_in_folder(const QString& folder, const QString& name) {
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Not QRegularExpression: its per-thread JIT stack crashes mingw's thread exit.
    const char letter = relative.isEmpty() ? '\0' : relative[0].toLatin1();
    const bool drive = relative.size() >= 2 && relative[1] == QLatin1Char(':') &&
                       ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'));
    if (relative.startsWith(QLatin1Char('/')) || drive) {
        return std::nullopt;
    }
    const QString target = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    if (target != folder && !target.startsWith(folder + QLatin1Char('/'))) {
        return std::nullopt;
    }
    return target;
}

// Whether writing at `target` (inside the folder whose real path is `real_root`, by its name)
// stays inside on the disk too: the target is no link, and no link on its way leads out.
bool stays_inside(const QString& real_root, const QString& target) {
    if (QFileInfo(target).isSymLink()) {
        return false;
    }
    const QString real =
        QFileInfo(nearest_existing(QFileInfo(target).absolutePath())).canonicalFilePath();
    return real == real_root || real.startsWith(real_root + QLatin1Char('/'));
}

// Folders already found to lie inside, on the disk: the extraction never makes a link, so
// what it made or checked stays inside and only the target itself is looked at again. Into a
// folder that held nothing, everything there is the extraction's own: nothing is looked at.
class InsideCheck {
public:
    InsideCheck(const QString& root, const QString& real_root)
        : real_root_(real_root),
          fresh_(QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                    QDir::System)) {}

    void require(const QString& target) {
        if (fresh_) {
            return;
        }
        const QString parent = QFileInfo(target).absolutePath();
        const bool inside = verified_.contains(parent) ? !QFileInfo(target).isSymLink()
                                                       : stays_inside(real_root_, target);
        if (!inside) {
            throw ArchiveError(QStringLiteral("%1 : un lien mène hors du dossier d'extraction")
                                   .arg(target)
                                   .toStdString());
        }
    }

    // `folder`, checked by `require` (or the parent of a target that was), now exists.
    void made(const QString& folder) { verified_.insert(folder); }
    bool was_made(const QString& folder) const { return verified_.contains(folder); }

private:
    QString real_root_;
    bool fresh_;
    QSet<QString> verified_;
};

void make_folder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        throw ArchiveError(QStringLiteral("Impossible de créer %1").arg(folder).toStdString());
    }
}

struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// One file entry to write: its directory entry, and where it lands.
struct FileJob {
    quint32 entry;
    quint32 path_at;  // in FileJobs::paths
    quint32 path_size;
};

// The file entries to write, their paths (relative to the extraction folder, UTF-8) end to end
// in one block rather than a string each.
struct FileJobs {
    std::vector<FileJob> jobs;
    QByteArray paths;

    void add(quint32 entry, const QString& path) {
        const QByteArray bytes = path.toUtf8();
        jobs.push_back(
            {entry, static_cast<quint32>(paths.size()), static_cast<quint32>(bytes.size())});
        paths += bytes;
    }
    QString path(const FileJob& job) const {
        return QString::fromUtf8(QByteArrayView(paths).sliced(job.path_at, job.path_size));
    }
};

// As unzip does: the recorded execute bits come back, so an installed program can run.
void restore_execute_bits(QFile& out, unsigned int unix_mode) {
    if ((unix_mode & 0111) == 0) {
        return;
    }
    QFileDevice::Permissions permissions = out.permissions();
    if (unix_mode & 0100) permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (unix_mode & 0010) permissions |= QFileDevice::ExeGroup;
    if (unix_mode & 0001) permissions |= QFileDevice::ExeOther;
    if (permissions != out.permissions()) {
        out.setPermissions(permissions);
    }
}

void write_all(QFile& out, QByteArrayView bytes) {
    if (out.write(bytes.data(), bytes.size()) != bytes.size()) {
        throw write_failure(out);
    }
}

// Writes entry `index`, of a method the reader below does not read, through libzip's handle.
void extract_with_libzip(zip_t* archive, zip_uint64_t index, const ZipEntryRecord& record,
                         QFile& out, std::vector<char>& block) {
    std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        throw ArchiveError(zip_strerror(archive));
    }
    // libzip inflates a stream to its end whatever size the entry declares: the declared size
    // (which the free-space check counted) is all an entry may write.
    zip_uint64_t room = record.size;
    for (;;) {
        const zip_int64_t count = zip_fread(entry.get(), block.data(), block.size());
        if (count < 0) {
            throw ArchiveError(zip_file_strerror(entry.get()));
        }
        if (count == 0) {
            break;
        }
        if (static_cast<zip_uint64_t>(count) > room) {
            throw ArchiveError(QStringLiteral("%1 : plus de données que l'archive n'en déclare")
                                   .arg(out.fileName())
                                   .toStdString());
        }
        room -= static_cast<zip_uint64_t>(count);
        write_all(out, QByteArrayView(block.data(), count));
    }
}

// A writing thread's own view of the archive: a file handle, a block and an inflater, so that
// the threads share the one reading of the central directory instead of each parsing it again.
class EntryReader {
public:
    explicit EntryReader(const QString& archive_path)
        : file_(archive_path),
          block_(static_cast<std::size_t>(kBlockSize)),
          inflater_(archive_path) {
        if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            throw ArchiveError(
                QStringLiteral("%1 : %2").arg(archive_path, file_.errorString()).toStdString());
        }
    }

    std::vector<char>& block() { return block_; }

    // The entry's stored bytes, which the directory's check found inside the file and apart
    // from the others, inflated into `out` (at `path`) and held to the directory's size and CRC.
    void extract(const ZipEntryRecord& record, const QString& path, QFile& out) {
        char header[zip_format::kLocalHeaderSize];
        read_at(record.offset, header, sizeof header);
        if (qFromLittleEndian<quint32>(header) != zip_format::kLocalHeader) {
            inflater_.damaged(QStringLiteral("en-tête local de %1").arg(path));
        }
        const quint64 skip = quint64{qFromLittleEndian<quint16>(header + 26)} +
                             qFromLittleEndian<quint16>(header + 28);
        inflater_.begin({path, record.method, record.crc, static_cast<qint64>(record.size)});
        quint64 at = record.offset + sizeof header + skip;
        quint64 remaining = record.compressed_size;
        const ZipEntryInflater::Sink sink = [&out](QByteArrayView content) {
            write_all(out, content);
        };
        while (remaining > 0) {
            const auto count = static_cast<qint64>(std::min<quint64>(remaining, block_.size()));
            read_at(at, block_.data(), count);
            inflater_.feed(QByteArrayView(block_.data(), count), sink);
            at += static_cast<quint64>(count);
            remaining -= static_cast<quint64>(count);
        }
        inflater_.finish();
    }

private:
    void read_at(quint64 at, char* into, qint64 count) {
        if (!file_.seek(static_cast<qint64>(at)) || file_.read(into, count) != count) {
            inflater_.damaged(QStringLiteral("lecture impossible"));
        }
    }

    QFile file_;
    std::vector<char> block_;
    ZipEntryInflater inflater_;
};

// The file entries as the chains of a pool, the largest first. Entries that land on one file
// (a repeated name, or one differing only in case, which Windows takes for the same file) make
// one chain, written by one thread in archive order, so the last one wins as it would one by
// one. Chains are keyed by a hash of the folded name, not a folded copy of every name: two
// names that merely share a hash make one chain, which is still written right.
std::vector<std::vector<std::size_t>> largest_first(const ZipEntries& entries,
                                                    const FileJobs& files) {
    struct Chain {
        std::vector<std::size_t> jobs;
        zip_uint64_t bytes = 0;
    };
    std::vector<Chain> chains;
    QHash<std::size_t, std::size_t> chain_of;
    const std::vector<FileJob>& jobs = files.jobs;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::size_t key = qHash(files.path(jobs[i]).toCaseFolded());
        auto it = chain_of.constFind(key);
        if (it == chain_of.constEnd()) {
            it = chain_of.insert(key, chains.size());
            chains.emplace_back();
        }
        Chain& chain = chains[it.value()];
        chain.jobs.push_back(i);
        chain.bytes += entries.records[jobs[i].entry].size;
    }
    std::stable_sort(chains.begin(), chains.end(),
                     [](const Chain& a, const Chain& b) { return a.bytes > b.bytes; });
    std::vector<std::vector<std::size_t>> order;
    order.reserve(chains.size());
    for (Chain& chain : chains) order.push_back(std::move(chain.jobs));
    return order;
}

// Writes the files of `files` by a few threads with a reader each, and tells `entry` of every
// (entry, files) of `reports` once the first `files` jobs are written. The first failure in
// archive order is thrown once the writing has stopped. Entries of another method go
// through a libzip handle opened for the first of them, one at a time: its parsed directory
// costs a few hundred bytes an entry, which an install of plain entries does without.
void write_files(const QString& archive_path, const ZipEntries& entries, const QString& root,
                 const FileJobs& files, const std::vector<std::pair<qint64, std::size_t>>& reports,
                 const std::function<void(qint64 entry)>& told) {
    std::vector<std::vector<std::size_t>> chains = largest_first(entries, files);
    const std::size_t threads = std::min(pool_threads(0, kMostThreads), chains.size());
    std::vector<std::unique_ptr<EntryReader>> readers;
    for (std::size_t t = 0; t < threads; ++t) {
        readers.push_back(std::make_unique<EntryReader>(archive_path));
    }
    std::mutex libzip;
    std::unique_ptr<zip_t, ZipClose> archive;  // guarded by `libzip`
    WorkPool writing(std::move(chains));       // made after what its threads use, gone before it
    writing.start(threads, [&](std::size_t job, std::size_t worker) {
        try {
            const FileJob& file = files.jobs[job];
            const ZipEntryRecord& record = entries.records[file.entry];
            const QString path = files.path(file);
            QFile out(root + QLatin1Char('/') + path);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
                throw write_failure(out);
            }
            if (ZipEntryInflater::reads(record.method)) {
                readers[worker]->extract(record, path, out);
            } else {
                const std::lock_guard<std::mutex> one_at_a_time(libzip);
                if (!archive) {
                    archive.reset(open_zip_for_reading(archive_path));
                }
                extract_with_libzip(archive.get(), file.entry, record, out,
                                    readers[worker]->block());
            }
            restore_execute_bits(out, record.unix_mode());
        } catch (...) {
            writing.stop();  // the writing stops at the first failure met
            throw;
        }
    });
    for (const auto& [entry, files_before] : reports) {
        if (!writing.wait_for_first(files_before)) break;
        told(entry);
    }
    if (const auto failure = writing.join()) {
        std::rethrow_exception(failure->error);
    }
}

// libzip judges the archive first, with its own messages; its handle holds the whole parsed
// directory, so it is let go before the directory is read again, compactly.
qint64 entries_libzip_reads(const QString& path) {
    const std::unique_ptr<zip_t, ZipClose> judged(open_zip_for_reading(path));
    return zip_get_num_entries(judged.get(), 0);
}

}  // namespace

ZipArchive::ZipArchive(const QString& path) : path_(path) {
    entries_ = read_separate_entries(path, entries_libzip_reads(path));
    // libzip would ask for a password only once the entry's file is open, other files written.
    for (const ZipEntryRecord& record : entries_.records) {
        if ((record.flags & zip_format::kEncryptedFlag) != 0) {
            throw ArchiveError(zip_error_text(ZIP_ER_NOPASSWD).toStdString());
        }
    }
}

qint64 ZipArchive::declared_size() const {
    qint64 total = 0;
    for (const ZipEntryRecord& record : entries_.records) {
        const auto size =
            static_cast<qint64>(std::min<quint64>(record.size, std::numeric_limits<qint64>::max()));
        total = size > std::numeric_limits<qint64>::max() - total
                    ? std::numeric_limits<qint64>::max()
                    : total + size;
    }
    return total;
}

void ZipArchive::extract_all(const QString& folder,
                             const std::function<void(double)>& progress) const {
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    InsideCheck inside(root, QFileInfo(root).canonicalFilePath());
    // First, in archive order: every name judged, every folder made, the files listed, and
    // the entries after which progress is told, with the number of files listed by then.
    FileJobs files;
    std::vector<std::pair<qint64, size_t>> reports;
    const qint64 count = entry_count();
    for (qint64 i = 0; i < count; ++i) {
        const ZipEntryRecord& record = entries_.records[static_cast<std::size_t>(i)];
        const QString name = QString::fromUtf8(entries_.name(record));
        const unsigned int unix_mode = record.unix_mode();
        if ((unix_mode & kFileTypeMask) == kSymbolicLink) {
            vlog::warning(QStringLiteral("Lien symbolique de l'archive ignoré : ") + name);
            continue;
        }
        const std::optional<QString> target = target_in_folder(root, name);
        if (!target) {
            vlog::warning(QStringLiteral("Entrée de l'archive hors du dossier ignorée : ") + name);
            continue;
        }
        if (windows_refuses_path(name)) {
            vlog::warning(QStringLiteral("Nom refusé par Windows, entrée de l'archive ignorée : ") +
                          name);
            continue;
        }
        const bool is_folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        if (*target != root) {
            inside.require(*target);
        }
        if (is_folder) {
            make_folder(*target);
            inside.made(*target);
        } else if (*target == root) {
            continue;  // a file cannot take the extraction folder's own place
        } else {
            const QString parent = QFileInfo(*target).absolutePath();
            if (!inside.was_made(parent)) {
                make_folder(parent);
                inside.made(parent);
            }
            files.add(static_cast<quint32>(i), target->mid(root.size() + 1));
        }
        if (i % kProgressEvery == 0 || i == count - 1) {
            reports.emplace_back(i, files.jobs.size());
        }
    }
    // Then the files, told as if written one by one.
    write_files(path_, entries_, root, files, reports, [&](qint64 entry) {
        progress(static_cast<double>(entry + 1) / static_cast<double>(count));
    });
}
