#include "update/game_files_check.h"

#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/work_pool.h"
#include "update/file_digest.h"
#include "update/manifest_path.h"

namespace {

// 4 blocks of 64 KiB a read: the same digest, a quarter of the calls.
constexpr qint64 kReadSize = qint64{4} * 65536;
constexpr std::size_t kMaxThreads = 4;
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

struct FileToCheck {
    QString path;
    const std::optional<std::string>* digest;
};

// What the job of a damaged file throws: a damage like an unreadable file, the first in
// document order winning, and told apart from it.
struct Damage {
    GameFilesVerdict::Kind kind;
};

// The digest of `file`, job `job` of `pool`, counted in `bytes_read`. Abandoned at its next
// block once a member before it is known damaged.
void check_file(const FileToCheck& file, std::size_t job, const WorkPool& pool,
                std::atomic<qint64>& bytes_read) {
    // Looked at again just before it is opened: a FIFO put there since blocks no one, a link
    // is not followed.
    const QFileInfo info(file.path);
    if (info.isSymLink() || !info.isFile()) {
        throw Damage{GameFilesVerdict::Kind::NotAFile};
    }
    const std::optional<std::string> digest = sha256_file(file.path, kReadSize, [&](qint64 bytes) {
        bytes_read += bytes;
        return !pool.cancelled(job);
    });
    if (digest && (!file.digest->has_value() || **file.digest != *digest)) {
        throw Damage{GameFilesVerdict::Kind::Differs};
    }
}

}  // namespace

GameFilesVerdict check_game_files(const QString& game_folder,
                                  const std::vector<ManifestMember>& members,
                                  const std::function<void(qint64 done, qint64 total)>& progress,
                                  int threads,
                                  const std::function<void(qsizetype position)>& before_open) {
    // In order, up to the first member that needs no digest to be judged: file i is member i.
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
        files.push_back(FileToCheck{entry.path, &member.digest});
        total += entry.size;
    }

    std::atomic<int> started{0};
    std::atomic<qint64> bytes_read{0};
    std::optional<WorkPool::Failure> damage;
    if (!files.empty()) {
        WorkPool pool(files.size());
        try {
            pool.start(pool_threads(threads, kMaxThreads), [&](std::size_t job, std::size_t) {
                ++started;
                if (before_open) before_open(static_cast<qsizetype>(job));
                check_file(files[job], job, pool, bytes_read);
            });
        } catch (const std::system_error&) {
            throw std::runtime_error("aucun fil d'exécution pour les empreintes");
        }
        const auto report = [&] {
            if (progress) progress(bytes_read.load(), total);
        };
        damage = pool.join(kProgressPeriod, report);
        report();
    }

    GameFilesVerdict verdict;
    verdict.digests_started = started.load();
    verdict.bytes_read = bytes_read.load();
    verdict.bytes_to_check = total;
    const qsizetype first_bad = damage ? static_cast<qsizetype>(damage->job) : stop;
    if (first_bad == count) return verdict;
    verdict.position = first_bad;
    verdict.member = QString::fromStdString(members[static_cast<size_t>(first_bad)].name);
    if (damage) {
        try {
            std::rethrow_exception(damage->error);  // an unreadable file goes on as it is
        } catch (const Damage& found) {
            verdict.kind = found.kind;
        }
        return verdict;
    }
    if (stop_entry.kind == MemberEntry::Kind::Refused) {
        throw std::runtime_error(stop_entry.reason.toStdString());
    }
    verdict.kind = stop_entry.kind == MemberEntry::Kind::NotAFile ? GameFilesVerdict::Kind::NotAFile
                                                                  : GameFilesVerdict::Kind::Missing;
    return verdict;
}
