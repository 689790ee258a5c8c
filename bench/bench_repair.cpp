// The repair's check of a game folder against its manifest, whole processes on both sides (the
// launcher's `check_game_files` through vantrel_task), paired round by round in alternating
// order, page cache warm, over two folders: a game's mix of 5,000 files and 2 GiB, and 50,000
// files of 32 KiB. The references get as many processes as the launcher has threads (T):
//   `xargs -0 -P<T> -n <files/T> openssl dgst -sha256`, the fair one (the launcher's SHA-256 is
//   OpenSSL's; Debian's sha256sum has its own, without SHA-NI)  goal: 1.3 times its speed
//   `sha256sum` on one core (goal: 3 times) and `xargs -P<T>` of it (goal: no slower), the mix
// Ratios above 1 mean the launcher is faster. Then the peak memory of the whole repair run
// (manifest fetched from the tests' HTTPS server) over a tenth of the mix, all of it and the 50,000
// small files, each in its own process: the mix's two within a few MiB (at most 4), the 50,000 at
// most 30 MiB. `bench_repair memory` measures the memory alone.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "bench_environment.h"
#include "bench_files.h"
#include "core/worker_signals.h"
#include "paired_rounds.h"
#include "peak_memory.h"
#include "state/launcher_state.h"
#include "support/https_test_server.h"
#include "update/file_digest.h"
#include "update/https_client.h"
#include "update/manifest.h"
#include "update/repair_run.h"

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
constexpr int kRounds = 7;
constexpr double kOpensslGoal = 1.3;
constexpr double kFewMiB = 4.0;
constexpr double kMemoryGoalMiB = 30.0;

// A folder to check: its files' count and sizes, named in the scratch folder by `key`.
struct Game {
    QString key;
    QString what;
    int files;
    qint64 (*size_of)(int);

    QString folder() const { return bench_scratch() + QStringLiteral("/repair_game_") + key; }
    QString manifest() const {
        return bench_scratch() + QStringLiteral("/repair_manifest_%1.json").arg(key);
    }
    qint64 bytes() const {
        qint64 sum = 0;
        for (int i = 0; i < files; ++i) sum += size_of(i);
        return sum;
    }
};

qint64 small_size(int) { return 32 * kKiB; }

Game mix_game() {
    return {QStringLiteral("mix"), QStringLiteral("a game's mix"), 5000 / bench_scale(),
            game_mix_size};
}
Game small_game() {
    return {QStringLiteral("small"), QStringLiteral("32 KiB files"), 50000 / bench_scale(),
            small_size};
}

// The folder and its manifest (written beside it), made once.
QByteArray ensure_game(const Game& game) {
    QFile cached(game.manifest());
    if (cached.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = cached.readAll();
        if (read_manifest(bytes).size() == static_cast<size_t>(game.files)) return bytes;
    }
    std::printf("making the game folder (%d files) ...\n", game.files);
    std::fflush(stdout);
    QDir(game.folder()).removeRecursively();
    Json manifest = Json::object();
    for (int i = 0; i < game.files; ++i) {
        const QString path = game.folder() + '/' + game_member_name(i);
        write_file(path, game.size_of(i), static_cast<quint64>(i) + 17);
        manifest[game_member_name(i).toStdString()] = sha256_file(path).toStdString();
    }
    const QByteArray bytes = QByteArray::fromStdString(manifest.dump(4));
    QFile out(game.manifest());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write the manifest");
    }
    return bytes;
}

// `with_sha256sum`: the sha256sum references too.
void bench_check(const char* self, const Game& game, bool with_sha256sum) {
    const Manifest members = read_manifest(ensure_game(game));
    // The references read the same files, named whole, from a list xargs reads itself.
    const QString list = bench_scratch() + QStringLiteral("/repair_files.list");
    {
        QFile out(list);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write the file list");
        }
        for (const ManifestMember& member : members) {
            out.write(QFile::encodeName(game.folder()) + '/' +
                      QByteArray(member.name.data(), static_cast<qsizetype>(member.name.size())) +
                      '\0');
        }
    }
    const Command ours{
        task_program(self), {QStringLiteral("repair"), game.manifest(), game.folder()}, {}};
    // Warm: every file in the page cache, every program loaded.
    const int threads = worker_threads(ours);
    // One process a thread, each with its share of the list: of 1, 4, 16, 64, 256, 512 and
    // 1250 files a process, the share was the fastest (1.11 s; 1.20 s with 256, 3.0 s with 1).
    const int batch = (game.files + threads - 1) / threads;
    const QStringList xargs = {QStringLiteral("-0"), QStringLiteral("-a"), list};
    const QStringList parallel = xargs + QStringList{QStringLiteral("-P%1").arg(threads),
                                                     QStringLiteral("-n"), QString::number(batch)};
    const QStringList sha256sum = {QStringLiteral("sha256sum"), QStringLiteral("--")};
    const Command openssl{QStringLiteral("xargs"),
                          parallel + QStringList{QStringLiteral("openssl"), QStringLiteral("dgst"),
                                                 QStringLiteral("-sha256")},
                          {}};
    const Command one_core{QStringLiteral("xargs"), xargs + sha256sum, {}};
    const Command all_cores{QStringLiteral("xargs"), parallel + sha256sum, {}};
    std::vector<const Command*> references = {&openssl};
    if (with_sha256sum) references.insert(references.end(), {&one_core, &all_cores});
    for (const Command* command : references) process_seconds(*command);

    // Each measure is kept too, for the seconds printed after the ratios.
    std::vector<double> ours_s, openssl_s, one_s, all_s;
    const auto timed = [](const Command& command, std::vector<double>& kept) {
        return [&command, &kept] {
            kept.push_back(process_seconds(command));
            return kept.back();
        };
    };
    const QString what =
        QStringLiteral("repair check, %1 files (%2), ").arg(game.files).arg(game.what);
    std::printf(
        "repair check of %d files (%s), %.2f GiB, page cache warm, %d pairs of whole processes;"
        " the launcher used %d threads\n",
        game.files, qPrintable(game.what), static_cast<double>(game.bytes()) / (1024.0 * kMiB),
        kRounds, threads);
    print_ratios(what + QStringLiteral("vs xargs -P%1 -n %2 openssl dgst").arg(threads).arg(batch),
                 paired_ratios(kRounds, timed(ours, ours_s), timed(openssl, openssl_s)),
                 kOpensslGoal);
    if (with_sha256sum) {
        print_ratios(what + QStringLiteral("vs sha256sum"),
                     paired_ratios(kRounds, timed(ours, ours_s), timed(one_core, one_s)), 3.0);
        print_ratios(what + QStringLiteral("vs xargs -P%1 -n %2 sha256sum").arg(threads).arg(batch),
                     paired_ratios(kRounds, timed(ours, ours_s), timed(all_cores, all_s)), 1.0);
    }
    const double median = spread_of(ours_s).median;
    print_figure(what + QStringLiteral("launcher (median)"), median, QStringLiteral("s"));
    print_figure(what + QStringLiteral("launcher's rate"),
                 static_cast<double>(game.bytes()) / 1e6 / median, QStringLiteral("MB/s"));
    print_figure(what + QStringLiteral("openssl (median)"), spread_of(openssl_s).median,
                 QStringLiteral("s"));
}

// The game of `key`.
Game game_of(const QString& key) { return key == small_game().key ? small_game() : mix_game(); }

QString served_manifest(const Game& game, int count) {
    return QStringLiteral("/bench_repair_manifest_%1_%2.json").arg(game.key).arg(count);
}

// Child process: one whole repair run of the first `count` members of the game of `key`, its
// manifest from `server` (its CA `ca`); prints the peak memory before and after, and whether it
// found the folder intact.
int repair_child(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    https_global_init();
    const Game game = game_of(QString::fromLocal8Bit(argv[2]));
    const int count = QByteArray(argv[3]).toInt();
    const QString root = bench_scratch() + QStringLiteral("/repair_child");
    LauncherEnvironment env = bench_environment(root, true, QString::fromLocal8Bit(argv[4]),
                                                QString::fromLocal8Bit(argv[5]));
    env.url_manifest = QString::fromLocal8Bit(argv[4]) + served_manifest(game, count);
    const qint64 before = peak_kib();
    LauncherState state;
    WorkerSignals signals;
    state.dossier_jeu.set(game.folder());
    RepairRun run(env, state, signals, [](const QString&) {});
    const bool intact = run.run() == RepairRun::End::Intact && run.verdict() &&
                        run.verdict()->digests_started == count;
    std::printf("%lld %lld %d\n", before, peak_kib(), intact ? 1 : 0);
    std::fflush(stdout);
    QDir(root).removeRecursively();
    std::_Exit(0);
}

// The peak of one whole repair run over the first `count` members of `game`, in KiB; `most`: its
// goal in MiB (0: none).
qint64 repair_peak(const char* self, HttpsTestServer& server, const Game& game, int count,
                   double most = 0.0) {
    const QByteArray whole = ensure_game(game);
    const Manifest members = read_manifest(whole);
    Json manifest = Json::object();
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        const ManifestMember& member = members[static_cast<size_t>(i)];
        manifest[std::string(member.name)] = member.digest.hex();
        bytes += game.size_of(i);
    }
    server.on_get(served_manifest(game, count).toStdString(),
                  test_answers::serve_bytes(QByteArray::fromStdString(manifest.dump(4))));
    QProcess child;
    child.start(QString::fromLocal8Bit(self),
                {QStringLiteral("--repair"), game.key, QString::number(count),
                 server.url(QString()), server.ca_file()});
    child.waitForFinished(-1);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 3 || figures[2] != "1") {
        throw std::runtime_error("the repair run over " + std::to_string(count) + " files failed");
    }
    print_figure(QStringLiteral("repair run, %1 files, %2 MiB: peak memory (VmHWM)")
                     .arg(count)
                     .arg(bytes / kMiB),
                 figures[1].toDouble() / 1024.0, QStringLiteral("MiB"), most);
    std::printf("  %.1f MiB before the run\n", figures[0].toDouble() / 1024.0);
    return figures[1].toLongLong();
}

void bench_memory(const char* self) {
    HttpsTestServer server;
    const Game mix = mix_game();
    const qint64 tenth = repair_peak(self, server, mix, mix.files / 10);
    const qint64 all = repair_peak(self, server, mix, mix.files);
    print_figure(QStringLiteral("repair peak memory, all - a tenth of the files"),
                 static_cast<double>(all - tenth) / 1024.0, QStringLiteral("MiB"), kFewMiB);
    const Game small = small_game();
    repair_peak(self, server, small, small.files, kMemoryGoalMiB);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 6 && QByteArray(argv[1]) == "--repair") {
            return repair_child(argc, argv);
        }
        if (argc == 2 && QByteArray(argv[1]) == "memory") {
            bench_memory(argv[0]);
            return 0;
        }
        bench_check(argv[0], mix_game(), true);
        bench_check(argv[0], small_game(), false);
        bench_memory(argv[0]);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_repair: %s\n", failure.what());
        return 1;
    }
}
