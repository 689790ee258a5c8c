// The repair's check of a game folder of 5,000 files and 2 GiB against its manifest, whole
// processes on both sides (the launcher's `check_game_files` through vantrel_task), paired
// round by round in alternating order, page cache warm:
//   against `sha256sum` over the same files, one core (goal: at least 3 times its speed)
//   against `xargs -0 -P4 -n 1250 sha256sum`, four cores (goal: no slower)
// Ratios above 1 mean the launcher is faster. Then the peak memory of the whole repair run
// (manifest fetched from the local HTTPS server) over a tenth of the folder and over all of it,
// each in its own process: the same within a few MiB.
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
#include "update/file_digest.h"
#include "update/https_client.h"
#include "update/manifest.h"
#include "update/repair_run.h"

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
constexpr int kFiles = 5000;
constexpr int kRounds = 7;
// Files per sha256sum under xargs -P4: a quarter of them, one sha256sum per core, was the
// fastest of 1, 4, 16, 64, 256, 512 and 1250 here (1.11 s; 1.20 s with 256, 3.0 s with 1).
constexpr int kXargsBatch = kFiles / 4;

QString game_folder() { return bench_scratch() + QStringLiteral("/repair_game"); }
QString manifest_file() { return bench_scratch() + QStringLiteral("/repair_manifest.json"); }

// A game's mix: a few large packs, many middle-sized files, most of them small; 2 GiB in all.
qint64 size_of(int i) {
    if (i % 1250 == 600) return 128 * kMiB;  // 4 packs spread through the list
    if (i % 10 == 3) return 2 * kMiB + (i % 7) * 64 * kKiB;
    return 16 * kKiB + (i * 7919 % 15) * 16 * kKiB;
}
QString name_of(int i) {
    return QStringLiteral("Kalimor_Data/dossier%1/element_%2.bin")
        .arg(i % 40)
        .arg(i, 5, 10, QLatin1Char('0'));
}

// The folder and its manifest (written beside it), made once.
QByteArray ensure_game() {
    QFile cached(manifest_file());
    if (cached.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = cached.readAll();
        if (read_manifest(bytes).size() == kFiles) return bytes;
    }
    std::printf("making the game folder (%d files) ...\n", kFiles);
    std::fflush(stdout);
    QDir(game_folder()).removeRecursively();
    Json manifest = Json::object();
    for (int i = 0; i < kFiles; ++i) {
        const QString path = game_folder() + '/' + name_of(i);
        write_file(path, size_of(i), static_cast<quint64>(i) + 17);
        manifest[name_of(i).toStdString()] = sha256_file(path).toStdString();
    }
    const QByteArray bytes = QByteArray::fromStdString(manifest.dump(4));
    QFile out(manifest_file());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write the manifest");
    }
    return bytes;
}

void bench_check(const char* self, const std::vector<ManifestMember>& members) {
    // The references read the same files, named whole, from a list xargs reads itself.
    const QString list = bench_scratch() + QStringLiteral("/repair_files.list");
    {
        QFile out(list);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write the file list");
        }
        for (const ManifestMember& member : members) {
            out.write(QFile::encodeName(game_folder()) + '/' +
                      QByteArray::fromStdString(member.name) + '\0');
        }
    }
    const QStringList xargs = {QStringLiteral("-0"), QStringLiteral("-a"), list};
    const QStringList sha256sum = {QStringLiteral("sha256sum"), QStringLiteral("--")};
    const Command ours{
        task_program(self), {QStringLiteral("repair"), manifest_file(), game_folder()}, {}};
    const Command one_core{QStringLiteral("xargs"), xargs + sha256sum, {}};
    const Command four_cores{
        QStringLiteral("xargs"),
        xargs +
            QStringList{QStringLiteral("-P4"), QStringLiteral("-n"), QString::number(kXargsBatch)} +
            sha256sum,
        {}};
    // Warm: every file in the page cache, every program loaded.
    for (const Command* command : {&ours, &one_core, &four_cores}) process_seconds(*command);

    // Each measure is kept too, for the seconds printed after the ratios.
    std::vector<double> ours_s, one_s, four_s;
    const auto timed = [](const Command& command, std::vector<double>& kept) {
        return [&command, &kept] {
            kept.push_back(process_seconds(command));
            return kept.back();
        };
    };
    qint64 bytes = 0;
    for (int i = 0; i < kFiles; ++i) bytes += size_of(i);
    std::printf(
        "repair check of %d files, %.2f GiB, page cache warm, %d pairs of whole processes\n",
        kFiles, static_cast<double>(bytes) / (1024.0 * kMiB), kRounds);
    print_ratios(QStringLiteral("repair check vs sha256sum"),
                 paired_ratios(kRounds, timed(ours, ours_s), timed(one_core, one_s)), 3.0);
    print_ratios(QStringLiteral("repair check vs xargs -0 -P4 -n %1 sha256sum").arg(kXargsBatch),
                 paired_ratios(kRounds, timed(ours, ours_s), timed(four_cores, four_s)), 1.0);
    const double median = spread_of(ours_s).median;
    std::printf("  median seconds: launcher %.3f (%.0f MB/s), sha256sum %.3f, xargs -P4 %.3f\n",
                median, static_cast<double>(bytes) / 1e6 / median, spread_of(one_s).median,
                spread_of(four_s).median);
    std::fflush(stdout);
}

// Child process: one whole repair run of the first `count` members; prints the peak memory
// before and after, and whether it found the folder intact. The manifest comes from the local
// server when there is one (written into its folder), else from a local server-less copy.
int repair_child(int argc, char** argv, int count) {
    QCoreApplication app(argc, argv);
    https_global_init();
    const QString root = bench_scratch() + QStringLiteral("/repair_child");
    LauncherEnvironment env = bench_environment(root);
    env.url_manifest = qEnvironmentVariable("VANTREL_BENCH_SERVER") +
                       QStringLiteral("/bench_repair_manifest_%1.json").arg(count);
    const qint64 before = peak_kib();
    LauncherState state;
    WorkerSignals signals;
    state.dossier_jeu.set(game_folder());
    RepairRun run(env, state, signals, [](const QString&) {});
    const bool intact = run.run() == RepairRun::End::Intact && run.verdict() &&
                        run.verdict()->digests_started == count;
    std::printf("%lld %lld %d\n", before, peak_kib(), intact ? 1 : 0);
    std::fflush(stdout);
    QDir(root).removeRecursively();
    std::_Exit(0);
}

void bench_memory(const char* self, const std::vector<ManifestMember>& members) {
    const QString www = qEnvironmentVariable("VANTREL_BENCH_WWW");
    if (www.isEmpty() || qEnvironmentVariable("VANTREL_BENCH_SERVER").isEmpty()) {
        std::printf("repair peak memory: skipped (run scripts/bench.sh for the local server)\n");
        return;
    }
    std::vector<qint64> peaks;
    for (const int count : {kFiles / 10, kFiles}) {
        Json manifest = Json::object();
        qint64 bytes = 0;
        for (int i = 0; i < count; ++i) {
            manifest[members[static_cast<size_t>(i)].name] =
                *members[static_cast<size_t>(i)].digest;
            bytes += size_of(i);
        }
        QFile out(www + QStringLiteral("/bench_repair_manifest_%1.json").arg(count));
        const QByteArray body = QByteArray::fromStdString(manifest.dump(4));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(body) != body.size()) {
            throw std::runtime_error("cannot write the served manifest");
        }
        out.close();
        QProcess child;
        child.start(QString::fromLocal8Bit(self),
                    {QStringLiteral("--repair"), QString::number(count)});
        child.waitForFinished(-1);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 3 || figures[2] != "1") {
            throw std::runtime_error("the repair run over " + std::to_string(count) +
                                     " files failed");
        }
        peaks.push_back(figures[1].toLongLong());
        std::printf(
            "repair run %4d files %5.0f MiB  peak memory (VmHWM) %.1f MiB (%.1f MiB before)\n",
            count, static_cast<double>(bytes) / kMiB, figures[1].toDouble() / 1024.0,
            figures[0].toDouble() / 1024.0);
    }
    std::printf("repair peak memory all - tenth: %+.1f MiB (goal: within a few MiB)\n",
                static_cast<double>(peaks[1] - peaks[0]) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && QByteArray(argv[1]) == "--repair") {
            return repair_child(argc, argv, QByteArray(argv[2]).toInt());
        }
        const std::vector<ManifestMember> members = read_manifest(ensure_game());
        bench_check(argv[0], members);
        bench_memory(argv[0], members);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_repair: %s\n", failure.what());
        return 1;
    }
}
