#include "update/game_files_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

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
constexpr std::size_t kTakenAtOnce = 8;

// What a thread of the check keeps from member to member: the views of a name's parts, its walk
// of the folders, its read block (never cleared: every byte digested was read into it first)
// and its digest, started again for each file.
struct Walker {
    std::vector<std::string_view> parts;
    FolderWalk walk;
    std::unique_ptr<char[]> block{new char[kReadSize]};
    Sha256 digest;
};

// What the digest of a damaged file throws: a damage like an unreadable file, the first in
// document order winning, and told apart from it.
struct Damage {
    GameFilesVerdict::Kind kind;
};

[[noreturn]] void unreadable(const QString& path, const std::error_code& error) {
    throw std::runtime_error(
        QStringLiteral("%1 : %2").arg(path, QString::fromStdString(error.message())).toStdString());
}

// The digest of member `name`'s file, counted in `bytes_read`. Abandoned at its next block once
// `cancelled()` (a member before it is known damaged).
template <typename Cancelled>
void check_file(std::string_view name, const ManifestDigest& expected, const Cancelled& cancelled,
                GameFolderLook& look, Walker& walker, std::atomic<qint64>& bytes_read) {
    split_member_name(name, walker.parts);  // judged by the look-up
    const auto path = [&] { return look.path_of(walker.parts, walker.parts.size()); };
    // Judged again on what is opened: whatever was put there since the look-up (a link, a FIFO,
    // on the way or at the end) is damage, neither followed nor waited on.
    MemberEntry on_the_way;
    const platform::OpenFolder* folder = look.folder_of(walker.parts, on_the_way, walker.walk);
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
        if (cancelled()) return;
        if (count < asked) break;
        left = std::max<qint64>(left - count, 0);
    }
    if (!expected.matches(walker.digest.bytes())) {
        throw Damage{GameFilesVerdict::Kind::Differs};
    }
}

// Members as they were handed over, a run of them looked at by one job, with the sizes found.
// A run never moves once made, so a member is reached without the check's lock.
struct Run {
    std::array<ManifestMember, kLookUpRun> members;
    std::array<qint64, kLookUpRun> sizes{};
};

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

}  // namespace

struct GameFilesCheck::Shared {
    Shared(QString game_folder, std::size_t most, std::function<void(qsizetype position)> before)
        : look(std::move(game_folder)), wanted(most), before_open(std::move(before)) {}

    void work(Walker& walker);
    // Under `mutex`: the next files to digest into `taken`, their count (0 when there is none
    // for now).
    std::size_t take_digests(std::array<std::size_t, kTakenAtOnce>& taken);
    // Under `mutex`: what the runs looked at so far tell, once run `run` was.
    void looked_at(std::size_t run);
    // The members of run `run` from `first` to `end`: the first that is no file to digest, if
    // any, with what stands there (kNone when all are files).
    std::size_t look_at(Run& run, std::size_t first, std::size_t end, Walker& walker,
                        MemberEntry& entry);
    void digest(std::size_t position, const ManifestMember& member, Walker& walker);
    bool cancelled(std::size_t position) const {
        return abandoned.load() || position > first_failed.load();
    }
    ManifestMember& member(std::size_t position) {
        return runs[position / kLookUpRun]->members[position % kLookUpRun];
    }
    // Starts threads up to one a published member; throws when none could start.
    void start_threads();
    void stop_threads();

    GameFolderLook look;
    std::size_t wanted;  // the threads to start, at most
    const std::function<void(qsizetype position)> before_open;

    std::atomic<int> started{0};
    std::atomic<qint64> bytes_read{0};
    std::atomic<std::size_t> first_failed{kNone};
    std::atomic<bool> abandoned{false};

    // The adding thread's own: the run being filled, the members handed over and what keeps
    // their names.
    Run* filling = nullptr;
    std::shared_ptr<const void> names;
    std::size_t handed = 0;
    // The threads and their walkers, touched by the adding thread, then by finish().
    std::vector<std::unique_ptr<Walker>> walkers;
    std::vector<std::thread> threads;

    std::mutex mutex;
    std::condition_variable more;   // for the threads: something to do, or the end
    std::condition_variable ended;  // for finish(): every thread ended
    // Guarded by `mutex`:
    std::vector<std::unique_ptr<Run>> runs;
    std::size_t added = 0;  // the members the threads may look at: whole runs until all_added
    bool all_added = false;
    std::size_t next_look = 0;  // the next run to look at
    std::vector<bool> looked;   // by run
    std::size_t looked_in_a_row = 0;
    std::size_t stop = kNone;  // the first member that is no file to digest
    MemberEntry stop_entry;
    std::size_t files = 0;  // the members from 0 known to be files: the digests that may start
    bool known = false;     // `files` and `total` are final
    qint64 total = 0;
    std::size_t next_digest = 0;  // in document order
    std::vector<std::size_t> large;
    std::size_t next_large = 0;
    std::vector<bool> early;  // by file: in `large`
    std::exception_ptr failure;
    std::size_t thread_count = 0;  // started
    std::size_t running = 0;       // started and not ended
};

void GameFilesCheck::Shared::work(Walker& walker) {
    std::unique_lock lock(mutex);
    while (!abandoned.load()) {
        const std::size_t first = next_look * kLookUpRun;
        // A run is looked at once whole (or the last one, once all were added), unless it
        // comes after the first member that is no file.
        if (first < added && (first + kLookUpRun <= added || all_added) &&
            (stop == kNone || first <= stop)) {
            const std::size_t run = next_look++;
            Run& members = *runs[run];
            const std::size_t end = std::min(added, first + kLookUpRun);
            lock.unlock();
            MemberEntry entry;
            const std::size_t found = look_at(members, first, end, walker, entry);
            lock.lock();
            if (found < stop) {
                stop = found;
                stop_entry = std::move(entry);
            }
            looked_at(run);
            continue;
        }
        std::array<std::size_t, kTakenAtOnce> taken{};
        const std::size_t count = take_digests(taken);
        if (count > 0) {
            std::array<const ManifestMember*, kTakenAtOnce> files_taken{};
            for (std::size_t i = 0; i < count; ++i) files_taken[i] = &member(taken[i]);
            lock.unlock();
            for (std::size_t i = 0; i < count && !cancelled(taken[i]); ++i) {
                digest(taken[i], *files_taken[i], walker);
            }
            lock.lock();
            continue;
        }
        if (known) break;
        more.wait(lock);
    }
    if (--running == 0) ended.notify_all();
}

std::size_t GameFilesCheck::Shared::take_digests(std::array<std::size_t, kTakenAtOnce>& taken) {
    if (abandoned.load()) return 0;
    const std::size_t failed = first_failed.load();
    while (next_large < large.size()) {
        taken[0] = large[next_large++];
        if (taken[0] < failed) return 1;
    }
    // Small files a few at a time while there are many more than threads: one lock for them.
    const std::size_t most = std::clamp<std::size_t>(
        (files - std::min(files, next_digest)) / (2 * thread_count), 1, kTakenAtOnce);
    std::size_t count = 0;
    while (count < most && next_digest < files && next_digest < failed) {
        const std::size_t position = next_digest++;
        if (position < early.size() && early[position]) continue;
        taken[count++] = position;
        if (runs[position / kLookUpRun]->sizes[position % kLookUpRun] >= kReadSize) break;
    }
    return count;
}

void GameFilesCheck::Shared::looked_at(std::size_t run) {
    looked[run] = true;
    while (looked_in_a_row < looked.size() && looked[looked_in_a_row]) ++looked_in_a_row;
    const std::size_t covered = std::min(added, looked_in_a_row * kLookUpRun);
    const std::size_t before = files;
    files = std::min(covered, stop);
    const bool was_known = known;
    known = (stop != kNone && covered > stop) || (all_added && covered >= added);
    if (known && !was_known) {
        for (std::size_t i = 0; i < files; ++i)
            total += runs[i / kLookUpRun]->sizes[i % kLookUpRun];
        // A file above a quarter of a thread's share, taken in its turn near the end, would
        // still be read by one thread when the others are done: those not started yet start
        // first. The answer stays the first damage in document order.
        const std::size_t digesters = std::min(thread_count, files);
        if (digesters > 1) {
            const qint64 share = total / static_cast<qint64>(4 * digesters);
            early.assign(files, false);
            for (std::size_t i = next_digest; i < files; ++i) {
                if (runs[i / kLookUpRun]->sizes[i % kLookUpRun] > share) {
                    large.push_back(i);
                    early[i] = true;
                }
            }
        }
    }
    if (files != before || known != was_known) more.notify_all();
}

std::size_t GameFilesCheck::Shared::look_at(Run& run, std::size_t first, std::size_t end,
                                            Walker& walker, MemberEntry& entry) {
    for (std::size_t i = first; i < end && !abandoned.load(); ++i) {
        try {
            member_name_parts(run.members[i - first].name, walker.parts);
            entry = look.look(walker.parts, walker.walk);
        } catch (const std::exception& refusal) {  // judged in its turn, like a folder
            entry.kind = MemberEntry::Kind::Refused;
            entry.reason = QString::fromUtf8(refusal.what());
        }
        if (entry.kind != MemberEntry::Kind::File) return i;
        run.sizes[i - first] = entry.size;
    }
    return kNone;
}

void GameFilesCheck::Shared::digest(std::size_t position, const ManifestMember& member,
                                    Walker& walker) {
    ++started;
    try {
        if (before_open) before_open(static_cast<qsizetype>(position));
        check_file(
            member.name, member.digest, [&] { return cancelled(position); }, look, walker,
            bytes_read);
    } catch (...) {
        const std::lock_guard lock(mutex);
        if (position < first_failed.load()) {
            failure = std::current_exception();
            first_failed = position;
        }
    }
}

void GameFilesCheck::Shared::start_threads() {
    std::size_t wanted_now = 0;
    {
        const std::lock_guard lock(mutex);
        wanted_now = std::min(wanted, added);
    }
    while (threads.size() < wanted_now) {
        walkers.push_back(std::make_unique<Walker>());
        Walker& walker = *walkers.back();
        {
            const std::lock_guard lock(mutex);
            ++running;
            ++thread_count;
        }
        try {
            threads.emplace_back([this, &walker] { work(walker); });
        } catch (const std::system_error&) {
            const std::lock_guard lock(mutex);
            --running;
            --thread_count;
            wanted = threads.size();
            if (threads.empty())
                throw std::runtime_error("aucun fil d'exécution pour les empreintes");
        }
    }
}

void GameFilesCheck::Shared::stop_threads() {
    {
        const std::lock_guard lock(mutex);  // so that no waiting thread misses it
        abandoned = true;
        more.notify_all();
    }
    for (std::thread& thread : threads) thread.join();
    threads.clear();
}

GameFilesCheck::GameFilesCheck(QString game_folder, int threads,
                               std::function<void(qsizetype position)> before_open)
    : shared_(std::make_unique<Shared>(std::move(game_folder), pool_threads(threads, kMaxThreads),
                                       std::move(before_open))) {}

GameFilesCheck::~GameFilesCheck() { shared_->stop_threads(); }

void GameFilesCheck::add(const ManifestMember& member) {
    Shared& shared = *shared_;
    const std::size_t place = shared.handed % kLookUpRun;
    if (place == 0) {
        if (shared.handed >= static_cast<std::size_t>(kMaxManifestMembers)) {
            throw std::runtime_error("manifeste trop grand : trop de membres");
        }
        auto run = std::make_unique<Run>();
        shared.filling = run.get();
        const std::lock_guard lock(shared.mutex);
        shared.runs.push_back(std::move(run));
        shared.looked.push_back(false);
    }
    shared.filling->members[place] = member;
    if (++shared.handed % kLookUpRun != 0) return;
    {
        const std::lock_guard lock(shared.mutex);
        shared.added = shared.handed;
        shared.more.notify_one();
    }
    shared.start_threads();
}

MemberRead GameFilesCheck::adder() {
    return [this](const ManifestMember& member, const Manifest& manifest) {
        if (!shared_->names) shared_->names = manifest.names();
        add(member);
    };
}

GameFilesVerdict GameFilesCheck::finish(
    const std::function<void(qint64 done, qint64 total)>& progress) {
    Shared& shared = *shared_;
    {
        const std::lock_guard lock(shared.mutex);
        shared.added = shared.handed;
        shared.all_added = true;
        if (shared.added == 0) shared.known = true;
        shared.more.notify_all();
    }
    shared.start_threads();
    {
        std::unique_lock lock(shared.mutex);
        const auto report = [&] {
            if (!progress || !shared.known || shared.files == 0) return;
            const qint64 total = shared.total;
            lock.unlock();  // the report is not made under the check's lock
            progress(shared.bytes_read.load(), total);
            lock.lock();
        };
        while (!shared.ended.wait_for(lock, kProgressPeriod, [&] { return shared.running == 0; })) {
            report();
        }
        report();
    }
    for (std::thread& thread : shared.threads) thread.join();
    shared.threads.clear();

    GameFilesVerdict verdict;
    verdict.digests_started = shared.started.load();
    verdict.bytes_read = shared.bytes_read.load();
    verdict.bytes_to_check = shared.total;
    const std::size_t first_bad =
        shared.failure ? shared.first_failed.load() : std::min(shared.stop, shared.added);
    if (first_bad == shared.added) return verdict;
    verdict.position = static_cast<qsizetype>(first_bad);
    verdict.member = QString::fromUtf8(shared.member(first_bad).name);
    if (shared.failure) {
        try {
            std::rethrow_exception(shared.failure);  // an unreadable file goes on as it is
        } catch (const Damage& found_damage) {
            verdict.kind = found_damage.kind;
        }
        return verdict;
    }
    const MemberEntry& stop_entry = shared.stop_entry;
    if (stop_entry.kind == MemberEntry::Kind::Refused) {
        throw std::runtime_error(stop_entry.reason.toStdString());
    }
    verdict.kind = stop_entry.kind == MemberEntry::Kind::NotAFile ? GameFilesVerdict::Kind::NotAFile
                                                                  : GameFilesVerdict::Kind::Missing;
    return verdict;
}

GameFilesVerdict check_game_files(const QString& game_folder,
                                  const std::vector<ManifestMember>& members,
                                  const std::function<void(qint64 done, qint64 total)>& progress,
                                  int threads,
                                  const std::function<void(qsizetype position)>& before_open) {
    GameFilesCheck check(game_folder, threads, before_open);
    for (const ManifestMember& member : members) check.add(member);
    return check.finish(progress);
}
