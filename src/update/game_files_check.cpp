#include "update/game_files_check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "core/work_pool.h"
#include "update/file_digest.h"
#include "update/manifest_path.h"
#include "update/platform/regular_file.h"

namespace {

// 4 blocks of 64 KiB a read: the same digest, a quarter of the calls.
constexpr qint64 kReadSize = qint64{4} * 65536;
// One thread a core up to this: on a warm page cache each thread more, up to 13, was faster.
constexpr std::size_t kMaxThreads = 16;
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);
constexpr std::size_t kLookUpRun = 64;

// What a pool thread keeps from member to member: the views of a name's parts, the folder of
// its last member when the look keeps it not, its read block (never cleared: every byte
// digested was read into it first) and its digest, started again for each file.
struct Walker {
    std::vector<std::string_view> parts;
    std::optional<platform::OpenFolder> folder;
    std::unique_ptr<char[]> block{new char[kReadSize]};
    Sha256 digest;
};

// What the job of a member that is no file to digest throws in the look-up (missing, refused, a
// folder...): the first in document order is where the examination stops.
struct LookUpStop {
    std::size_t position;
    MemberEntry entry;
};
// What the job of a damaged file throws: a damage like an unreadable file, the first in
// document order winning, and told apart from it.
struct Damage {
    GameFilesVerdict::Kind kind;
};

[[noreturn]] void unreadable(const QString& path, const std::error_code& error) {
    throw std::runtime_error(
        QStringLiteral("%1 : %2").arg(path, QString::fromStdString(error.message())).toStdString());
}

// The digest of member `name`'s file, job `job` of `pool`, counted in `bytes_read`. Abandoned
// at its next block once a member before it is known damaged.
void check_file(std::string_view name, const ManifestDigest& expected, std::size_t job,
                const WorkPool& pool, GameFolderLook& look, Walker& walker,
                std::atomic<qint64>& bytes_read) {
    member_name_parts(name, walker.parts);
    const auto path = [&] { return look.path_of(walker.parts, walker.parts.size()); };
    // Judged again on what is opened: whatever was put there since the look-up (a link, a FIFO,
    // on the way or at the end) is damage, neither followed nor waited on.
    MemberEntry on_the_way;
    const platform::OpenFolder* folder = look.folder_of(walker.parts, on_the_way, walker.folder);
    if (folder == nullptr) {
        if (on_the_way.kind == MemberEntry::Kind::NotAFile) {
            throw Damage{GameFilesVerdict::Kind::NotAFile};
        }
        if (on_the_way.kind == MemberEntry::Kind::Refused) {
            throw std::runtime_error(on_the_way.reason.toStdString());
        }
        unreadable(path(), std::make_error_code(std::errc::no_such_file_or_directory));
    }
    std::error_code error;
    platform::RegularFile file(*folder, walker.parts.back(), error);
    if (file.not_regular()) throw Damage{GameFilesVerdict::Kind::NotAFile};
    if (error) unreadable(path(), error);
    walker.digest.restart();
    // The last read asks one byte more than the size left: coming back short, it tells the end
    // without one more call.
    for (qint64 left = file.size();;) {
        const qint64 asked = std::min(kReadSize, left + 1);
        const qint64 count = file.read(walker.block.get(), asked, error);
        if (count < 0) unreadable(path(), error);
        if (count == 0) break;
        walker.digest.add(QByteArrayView(walker.block.get(), count));
        bytes_read += count;
        if (pool.cancelled(job)) return;
        if (count < asked) break;
        left = std::max<qint64>(left - count, 0);
    }
    if (!expected.matches(walker.digest.bytes())) {
        throw Damage{GameFilesVerdict::Kind::Differs};
    }
}

// What the look-up found: the sizes of the files before the first member that is not a file
// (`stop`, the member count when there is none), and what stands in that member's place. Only
// sizes are kept: a path is made again when its file is opened.
struct LookedUp {
    std::vector<qint64> sizes;
    qsizetype stop = 0;
    MemberEntry stop_entry;
};

// Looked at by a pool sharing one look, each thread with its walker.
LookedUp look_up(const std::vector<ManifestMember>& members, GameFolderLook& look,
                 std::vector<Walker>& walkers) {
    LookedUp found;
    found.sizes.resize(members.size());
    // A run of members a job: one look costs about a microsecond, the pool's book-keeping of a
    // job as much again, under a lock every thread takes.
    WorkPool pool((members.size() + kLookUpRun - 1) / kLookUpRun);
    try {
        pool.start(walkers.size(), [&](std::size_t job, std::size_t worker) {
            Walker& walker = walkers[worker];
            const std::size_t end = std::min(members.size(), (job + 1) * kLookUpRun);
            for (std::size_t i = job * kLookUpRun; i < end; ++i) {
                MemberEntry entry;
                try {
                    member_name_parts(members[i].name, walker.parts);
                    entry = look.look(walker.parts);
                } catch (const std::exception& refusal) {  // judged in its turn, like a folder
                    entry.kind = MemberEntry::Kind::Refused;
                    entry.reason = QString::fromUtf8(refusal.what());
                }
                if (entry.kind != MemberEntry::Kind::File) throw LookUpStop{i, std::move(entry)};
                found.sizes[i] = entry.size;
            }
        });
    } catch (const std::system_error&) {
        throw std::runtime_error("aucun fil d'exécution pour les empreintes");
    }
    const std::optional<WorkPool::Failure> first = pool.join();
    found.stop = static_cast<qsizetype>(members.size());
    if (first) {
        try {
            std::rethrow_exception(first->error);
        } catch (LookUpStop& stopped) {
            found.stop = static_cast<qsizetype>(stopped.position);
            found.stop_entry = std::move(stopped.entry);
        }
    }
    return found;
}

// The order the digests start in when some files are large: a file above a quarter of a
// thread's share, taken in its turn near the end, would still be read by one thread when the
// others are done, so those start first, then the others in document order (one chain each).
// The answer stays the first damage in document order: the pool keeps the lowest job's failure.
// Empty when no file is that large: document order.
std::vector<std::vector<std::size_t>> start_order(const std::vector<qint64>& sizes,
                                                  std::size_t files, qint64 total,
                                                  std::size_t threads) {
    const qint64 large = total / static_cast<qint64>(4 * threads);
    const auto is_large = [&](std::size_t i) { return threads > 1 && sizes[i] > large; };
    std::vector<std::vector<std::size_t>> order;
    for (std::size_t i = 0; i < files; ++i) {
        if (is_large(i)) order.push_back({i});
    }
    if (order.empty()) return order;
    order.reserve(files);
    for (std::size_t i = 0; i < files; ++i) {
        if (!is_large(i)) order.push_back({i});
    }
    return order;
}

}  // namespace

GameFilesVerdict check_game_files(const QString& game_folder,
                                  const std::vector<ManifestMember>& members,
                                  const std::function<void(qint64 done, qint64 total)>& progress,
                                  int threads,
                                  const std::function<void(qsizetype position)>& before_open) {
    const auto count = static_cast<qsizetype>(members.size());
    const std::size_t thread_count = pool_threads(threads, kMaxThreads);
    GameFolderLook look(game_folder);
    std::vector<Walker> walkers(std::min(thread_count, members.size()));
    const LookedUp found = members.empty() ? LookedUp{} : look_up(members, look, walkers);
    // The files before the first member that needs no digest to be judged: file i is member i.
    const qsizetype stop = found.stop;
    qint64 total = 0;
    for (qsizetype i = 0; i < stop; ++i) total += found.sizes[static_cast<size_t>(i)];

    std::atomic<int> started{0};
    std::atomic<qint64> bytes_read{0};
    std::optional<WorkPool::Failure> damage;
    if (stop > 0) {
        const auto files = static_cast<std::size_t>(stop);
        const std::size_t digesters = std::min(walkers.size(), files);
        std::vector<std::vector<std::size_t>> order =
            start_order(found.sizes, files, total, digesters);
        WorkPool pool = order.empty() ? WorkPool(files) : WorkPool(std::move(order));
        try {
            pool.start(digesters, [&](std::size_t job, std::size_t worker) {
                ++started;
                if (before_open) before_open(static_cast<qsizetype>(job));
                check_file(members[job].name, members[job].digest, job, pool, look, walkers[worker],
                           bytes_read);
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
    verdict.member = QString::fromUtf8(members[static_cast<size_t>(first_bad)].name);
    if (damage) {
        try {
            std::rethrow_exception(damage->error);  // an unreadable file goes on as it is
        } catch (const Damage& found_damage) {
            verdict.kind = found_damage.kind;
        }
        return verdict;
    }
    const MemberEntry& stop_entry = found.stop_entry;
    if (stop_entry.kind == MemberEntry::Kind::Refused) {
        throw std::runtime_error(stop_entry.reason.toStdString());
    }
    verdict.kind = stop_entry.kind == MemberEntry::Kind::NotAFile ? GameFilesVerdict::Kind::NotAFile
                                                                  : GameFilesVerdict::Kind::Missing;
    return verdict;
}
