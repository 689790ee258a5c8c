#include "update/game_files_check.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "update/file_digest.h"
#include "update/manifest_path.h"

namespace {

// 4 blocks of 64 KiB a read: the same digest, a quarter of the calls.
constexpr qint64 kReadSize = qint64{4} * 65536;
constexpr int kMaxThreads = 4;
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

struct FileToCheck {
    qsizetype position;
    QString path;
    const std::optional<std::string>* digest;
};

enum class Outcome { Intact, Differs, Failed };

// The digest pool: each thread takes the next file in document order until the files left
// all come after the first damage known.
class DigestPool {
public:
    DigestPool(const std::vector<FileToCheck>& files, qsizetype first_bad)
        : files_(files),
          outcomes_(files.size(), Outcome::Intact),
          reasons_(files.size()),
          first_bad_(first_bad) {}

    void run(int threads, qint64 total,
             const std::function<void(qint64 done, qint64 total)>& progress) {
        std::vector<std::thread> pool;
        pool.reserve(static_cast<size_t>(threads));
        running_ = threads;
        for (int i = 0; i < threads; ++i) {
            try {
                pool.emplace_back([this] { work(); });
            } catch (const std::system_error&) {  // fewer threads than asked: they will do
                std::lock_guard lock(mutex_);
                running_ -= threads - i;
                break;
            }
        }
        if (pool.empty()) {
            throw std::runtime_error("aucun fil d'exécution pour les empreintes");
        }
        {
            std::unique_lock lock(mutex_);
            while (!ended_.wait_for(lock, kProgressPeriod, [this] { return running_ == 0; })) {
                lock.unlock();  // the report is not made under the pool's lock
                if (progress) progress(bytes_read_.load(), total);
                lock.lock();
            }
        }
        for (std::thread& thread : pool) thread.join();
        if (progress) progress(bytes_read_.load(), total);
    }

    qsizetype first_bad() const { return first_bad_.load(); }
    int digests_started() const { return started_.load(); }
    qint64 bytes_read() const { return bytes_read_.load(); }
    // The outcome of the file at `position`, when it is one of the files.
    std::optional<std::pair<Outcome, std::string>> outcome_at(qsizetype position) const {
        const auto it = std::lower_bound(
            files_.begin(), files_.end(), position,
            [](const FileToCheck& file, qsizetype place) { return file.position < place; });
        if (it == files_.end() || it->position != position) return std::nullopt;
        const auto index = static_cast<size_t>(it - files_.begin());
        return std::make_pair(outcomes_[index], reasons_[index]);
    }

private:
    void work() {
        for (;;) {
            const size_t index = next_.fetch_add(1);
            if (index >= files_.size() || files_[index].position >= first_bad_.load()) break;
            check(index);
        }
        std::lock_guard lock(mutex_);
        if (--running_ == 0) ended_.notify_all();
    }

    void check(size_t index) {
        const FileToCheck& file = files_[index];
        ++started_;
        try {
            // Looked at again just before it is opened: a FIFO put there since blocks no one.
            const QFileInfo info(file.path);
            if (info.isSymLink() || !info.isFile()) {
                throw std::runtime_error(QStringLiteral("%1 n'est plus un fichier ordinaire")
                                             .arg(file.path)
                                             .toStdString());
            }
            const std::optional<std::string> digest =
                sha256_file(file.path, kReadSize, [this, &file](qint64 bytes) {
                    bytes_read_ += bytes;
                    return file.position < first_bad_.load();
                });
            if (!digest) return;  // abandoned: a member before it is damaged
            if (!file.digest->has_value() || **file.digest != *digest) {
                outcomes_[index] = Outcome::Differs;
                lower_first_bad(file.position);
            }
        } catch (const std::exception& failure) {
            outcomes_[index] = Outcome::Failed;
            reasons_[index] = failure.what();
            lower_first_bad(file.position);
        }
    }

    void lower_first_bad(qsizetype position) {
        qsizetype known = first_bad_.load();
        while (position < known && !first_bad_.compare_exchange_weak(known, position)) {
        }
    }

    const std::vector<FileToCheck>& files_;
    std::vector<Outcome> outcomes_;
    std::vector<std::string> reasons_;
    std::atomic<size_t> next_{0};
    std::atomic<qsizetype> first_bad_;
    std::atomic<int> started_{0};
    std::atomic<qint64> bytes_read_{0};
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

int pool_size(int threads, size_t files) {
    if (threads <= 0) {
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        threads = std::clamp(cores, 1, kMaxThreads);
    }
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), files));
}

}  // namespace

GameFilesVerdict check_game_files(const QString& game_folder,
                                  const std::vector<ManifestMember>& members,
                                  const std::function<void(qint64 done, qint64 total)>& progress,
                                  int threads) {
    // In order, up to the first member that needs no digest to be judged.
    const auto count = static_cast<qsizetype>(members.size());
    qsizetype stop = count;
    MemberEntry stop_entry;
    std::vector<FileToCheck> files;
    qint64 total = 0;
    GameFolderLook look(game_folder);
    for (qsizetype i = 0; i < count; ++i) {
        const ManifestMember& member = members[static_cast<size_t>(i)];
        MemberEntry entry;
        try {
            entry = look.look(member_parts(member.name));
        } catch (const std::exception& refusal) {  // judged in its turn, like a folder
            entry.kind = MemberEntry::Kind::Refused;
            entry.reason = QString::fromUtf8(refusal.what());
        }
        if (entry.kind != MemberEntry::Kind::File) {
            stop = i;
            stop_entry = entry;
            break;
        }
        files.push_back(FileToCheck{i, entry.path, &member.digest});
        total += entry.size;
    }

    DigestPool pool(files, stop);
    if (!files.empty()) {
        pool.run(pool_size(threads, files.size()), total, progress);
    }

    GameFilesVerdict verdict;
    verdict.digests_started = pool.digests_started();
    verdict.bytes_read = pool.bytes_read();
    verdict.bytes_to_check = total;
    const qsizetype first_bad = pool.first_bad();
    if (first_bad == count) return verdict;
    verdict.position = first_bad;
    verdict.member = QString::fromStdString(members[static_cast<size_t>(first_bad)].name);
    if (first_bad == stop) {
        if (stop_entry.kind == MemberEntry::Kind::Refused) {
            throw std::runtime_error(stop_entry.reason.toStdString());
        }
        verdict.kind = GameFilesVerdict::Kind::Missing;
        return verdict;
    }
    const auto outcome = pool.outcome_at(first_bad);
    if (outcome && outcome->first == Outcome::Failed) {
        throw std::runtime_error(outcome->second);
    }
    verdict.kind = GameFilesVerdict::Kind::Differs;
    return verdict;
}
