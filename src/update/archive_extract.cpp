#include "update/archive_extract.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/existing_path.h"
#include "core/logging.h"
#include "update/windows_names.h"
#include "update/write_failure.h"
#include "update/zip_entry_spans.h"
#include "update/zip_read_source.h"

namespace {

constexpr unsigned int kFileTypeMask = 0170000;
constexpr unsigned int kSymbolicLink = 0120000;
constexpr qint64 kBlockSize = 256 * 1024;
constexpr qint64 kProgressEvery = 50;
// Inflating is what costs; past a few threads the disk and the page cache are.
constexpr unsigned int kMostThreads = 4;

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
// what it made or checked stays inside and only the target itself is looked at again.
class InsideCheck {
public:
    explicit InsideCheck(const QString& real_root) : real_root_(real_root) {}

    void require(const QString& target) {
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

// One file entry to write.
struct FileJob {
    zip_uint64_t index;
    QString target;
    unsigned int unix_mode;
    zip_uint64_t size;  // as declared
};

// Writes the entry at `job.target`, whose folder exists, with the archive handle of the thread.
void extract_file(zip_t* archive, const FileJob& job, std::vector<char>& block) {
    std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive, job.index, 0));
    if (!entry) {
        throw ArchiveError(zip_strerror(archive));
    }
    // libzip inflates a stream to its end whatever size the entry declares: the declared size
    // (which the free-space check counted) is all an entry may write.
    zip_uint64_t room = job.size;
    QFile out(job.target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw write_failure(out);
    }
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
                                   .arg(job.target)
                                   .toStdString());
        }
        room -= static_cast<zip_uint64_t>(count);
        if (out.write(block.data(), count) != count) {
            throw write_failure(out);
        }
    }
    // As unzip does: the recorded execute bits come back, so an installed program can run.
    if ((job.unix_mode & 0111) == 0) {
        return;
    }
    QFileDevice::Permissions permissions = out.permissions();
    if (job.unix_mode & 0100) permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (job.unix_mode & 0010) permissions |= QFileDevice::ExeGroup;
    if (job.unix_mode & 0001) permissions |= QFileDevice::ExeOther;
    if (permissions != out.permissions()) {
        out.setPermissions(permissions);
    }
}

// The file entries written by a few threads, each with an archive handle of its own, the
// largest first. Entries that land on one file (a repeated name, or one differing only in
// case, which Windows takes for the same file) are written by one thread in archive order, so
// the last one wins as it would one by one. Tells, in archive order, when every job up to a
// given one is done; the first failure in archive order is the one thrown.
class ParallelWrite {
public:
    ParallelWrite(const QString& archive_path, const std::vector<FileJob>& jobs)
        : jobs_(jobs), done_(jobs.size(), false) {
        QHash<QString, size_t> group_of;
        for (size_t i = 0; i < jobs_.size(); ++i) {
            const QString key = jobs_[i].target.toCaseFolded();
            auto it = group_of.constFind(key);
            if (it == group_of.constEnd()) {
                it = group_of.insert(key, groups_.size());
                groups_.emplace_back();
            }
            Group& group = groups_[it.value()];
            group.jobs.push_back(i);
            group.bytes += jobs_[i].size;
        }
        std::stable_sort(groups_.begin(), groups_.end(),
                         [](const Group& a, const Group& b) { return a.bytes > b.bytes; });
        const size_t threads = std::min<size_t>(
            {kMostThreads, static_cast<size_t>(std::max(1, QThread::idealThreadCount())),
             groups_.size()});
        // Opened here, one after the other: opening reads the directory's times through the C
        // library's time zone, which its threads share.
        std::vector<std::unique_ptr<zip_t, ZipClose>> handles;
        for (size_t t = 0; t < threads; ++t) {
            handles.emplace_back(open_zip_for_reading(archive_path));
        }
        try {
            for (auto& handle : handles) {
                threads_.emplace_back([this, archive = std::move(handle)] { work(archive.get()); });
            }
        } catch (...) {
            stop_threads();  // no destructor runs for an object not yet made
            throw;
        }
    }

    ~ParallelWrite() { stop_threads(); }

    ParallelWrite(const ParallelWrite&) = delete;
    ParallelWrite& operator=(const ParallelWrite&) = delete;

    // Waits until the jobs before `end` (in archive order) are written; throws the first
    // failure in archive order once the threads have stopped.
    void wait_for(size_t end) {
        std::unique_lock lock(mutex_);
        while (written_ < end) {
            changed_.wait(lock, [&] { return done_[written_] || failure_; });
            if (failure_) {
                lock.unlock();
                rethrow_failure();
            }
            while (written_ < jobs_.size() && done_[written_]) {
                ++written_;
            }
        }
    }

private:
    struct Group {
        std::vector<size_t> jobs;  // in archive order
        zip_uint64_t bytes = 0;
    };

    void work(zip_t* archive) {
        size_t current = std::numeric_limits<size_t>::max();
        try {
            std::vector<char> block(static_cast<size_t>(kBlockSize));
            for (size_t g = next_++; g < groups_.size() && !stop_; g = next_++) {
                for (const size_t job : groups_[g].jobs) {
                    current = job;
                    extract_file(archive, jobs_[job], block);
                    const std::lock_guard lock(mutex_);
                    done_[job] = true;
                    if (job == written_) {  // the one wait_for waits for
                        changed_.notify_one();
                    }
                }
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!failure_ || current < failed_job_) {
                failure_ = std::current_exception();
                failed_job_ = current;
            }
            stop_ = true;
            changed_.notify_all();
        }
    }

    void stop_threads() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

    void rethrow_failure() {
        stop_threads();
        std::rethrow_exception(failure_);
    }

    const std::vector<FileJob>& jobs_;
    std::vector<Group> groups_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;  // by job, guarded by mutex_
    size_t written_ = 0;      // jobs done in a row from the first, guarded by mutex_
    std::exception_ptr failure_;
    size_t failed_job_ = std::numeric_limits<size_t>::max();
    std::vector<std::thread> threads_;
};

}  // namespace

ZipArchive::ZipArchive(const QString& path) : path_(path), archive_(open_zip_for_reading(path)) {
    count_ = zip_get_num_entries(archive_, 0);
    try {
        require_separate_entries(path, count_);
    } catch (...) {
        zip_discard(archive_);
        throw;
    }
}

ZipArchive::~ZipArchive() { zip_discard(archive_); }

qint64 ZipArchive::declared_size() const {
    qint64 total = 0;
    for (qint64 i = 0; i < count_; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE) != 0) {
            const auto size = static_cast<qint64>(
                std::min<zip_uint64_t>(stat.size, std::numeric_limits<qint64>::max()));
            total = size > std::numeric_limits<qint64>::max() - total
                        ? std::numeric_limits<qint64>::max()
                        : total + size;
        }
    }
    return total;
}

void ZipArchive::extract_all(const QString& folder,
                             const std::function<void(double)>& progress) const {
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    InsideCheck inside(QFileInfo(root).canonicalFilePath());
    // First, in archive order: every name judged, every folder made, the files listed, and
    // the entries after which progress is told, with the number of files listed by then.
    std::vector<FileJob> jobs;
    std::vector<std::pair<qint64, size_t>> reports;
    for (qint64 i = 0; i < count_; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw_name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
        if (!raw_name) {
            throw ArchiveError(zip_strerror(archive_));
        }
        const QString name = QString::fromUtf8(raw_name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive_, index, 0, &system, &attributes);
        const unsigned int unix_mode = system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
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
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive_, index, 0, &stat) != 0 ||
                (stat.valid & ZIP_STAT_SIZE) == 0) {
                throw ArchiveError(zip_strerror(archive_));
            }
            const QString parent = QFileInfo(*target).absolutePath();
            if (!inside.was_made(parent)) {
                make_folder(parent);
                inside.made(parent);
            }
            jobs.push_back({index, *target, unix_mode, stat.size});
        }
        if (i % kProgressEvery == 0 || i == count_ - 1) {
            reports.emplace_back(i, jobs.size());
        }
    }
    // Then the files, told as if written one by one.
    ParallelWrite writing(path_, jobs);
    for (const auto& [entry, files_before] : reports) {
        writing.wait_for(files_before);
        progress(static_cast<double>(entry + 1) / static_cast<double>(count_));
    }
    writing.wait_for(jobs.size());
}
