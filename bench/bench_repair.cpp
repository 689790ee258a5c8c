// The repair's examination of a game folder of 5,000 files and 2 GiB against its manifest,
// side by side in one run with `sha256sum` over the same files (one core) and
// `xargs -0 -P4 -n 1250 sha256sum` (four cores), in paired rounds whose order alternates; prints
// the minimum, median and maximum of the paired ratios (above 1: the launcher is faster).
// Goal: at least 3 against sha256sum, at least 1 against xargs -P4. Then the peak memory of
// the whole repair run (manifest fetched from the local HTTPS server when there is one) over a
// tenth of the folder and over all of it, each in its own process: the same within a few MiB.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/build_settings_values.h"
#include "core/launcher_state.h"
#include "core/logging.h"
#include "core/worker_signals.h"
#include "update/file_digest.h"
#include "update/game_files_check.h"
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

QString scratch() {
    const QString dir = qEnvironmentVariable("VANTREL_BENCH_SCRATCH",
                                             QDir::tempPath() + QStringLiteral("/vantrel_bench"));
    QDir().mkpath(dir);
    return dir;
}
QString game_folder() { return scratch() + QStringLiteral("/repair_game"); }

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

void write_file(const QString& path, qint64 size, quint64 seed) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    std::vector<char> block(static_cast<size_t>(std::min<qint64>(size, 4 * kMiB)));
    quint64 state = seed | 1;
    for (qint64 left = size; left > 0;) {
        for (size_t i = 0; i + 8 <= block.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(block.data() + i, &state, 8);
        }
        const qint64 n = std::min<qint64>(left, static_cast<qint64>(block.size()));
        file.write(block.data(), n);
        left -= n;
    }
}

// The folder and its manifest (written beside it), made once.
QByteArray ensure_game() {
    const QString manifest_file = scratch() + QStringLiteral("/repair_manifest.json");
    QFile cached(manifest_file);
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
    QFile out(manifest_file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write the manifest");
    }
    return bytes;
}

double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `command` run by sh in the game folder, its output thrown away; the file list on its input.
void shell(const QString& command, const QString& list) {
    QProcess process;
    process.setWorkingDirectory(game_folder());
    process.setStandardInputFile(list);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        throw std::runtime_error(command.toStdString() + " failed");
    }
}

struct Spread {
    double min, median, max;
};
Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

void bench_examination(const std::vector<ManifestMember>& members) {
    const QString list = scratch() + QStringLiteral("/repair_files.list");
    {
        QFile out(list);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write the file list");
        }
        for (const ManifestMember& member : members) {
            out.write(QByteArray::fromStdString(member.name) + '\0');
        }
    }
    qint64 bytes = 0;
    const auto ours = [&] {
        const GameFilesVerdict verdict = check_game_files(game_folder(), members, {});
        if (verdict.kind != GameFilesVerdict::Kind::Intact) {
            throw std::runtime_error("the folder does not match its manifest");
        }
        bytes = verdict.bytes_read;
    };
    const auto one_core = [&] { shell(QStringLiteral("xargs -0 sha256sum --"), list); };
    const auto four_cores = [&] {
        shell(QStringLiteral("xargs -0 -P4 -n %1 sha256sum --").arg(kXargsBatch), list);
    };
    // Warm: every file in the page cache, every program loaded.
    ours();
    one_core();
    four_cores();

    std::vector<double> against_one, against_four, ours_s, one_s, four_s;
    for (int round = 0; round < kRounds; ++round) {
        // The three in a rotating order, so that none always runs first or last.
        std::vector<std::pair<double*, std::function<void()>>> order;
        double a = 0, b = 0, c = 0;
        order.emplace_back(&a, ours);
        order.emplace_back(&b, one_core);
        order.emplace_back(&c, four_cores);
        std::rotate(order.begin(), order.begin() + round % 3, order.end());
        if (round % 2 == 1) std::reverse(order.begin(), order.end());
        for (auto& [seconds, work] : order) *seconds = seconds_of(work);
        ours_s.push_back(a);
        one_s.push_back(b);
        four_s.push_back(c);
        against_one.push_back(b / a);
        against_four.push_back(c / a);
    }
    const Spread o = spread(ours_s), s1 = spread(one_s), s4 = spread(four_s);
    const Spread r1 = spread(against_one), r4 = spread(against_four);
    std::printf("repair %d files %.2f GiB  launcher median %.3f s (%.0f MB/s, min %.3f max %.3f)\n",
                kFiles, static_cast<double>(bytes) / (1024.0 * kMiB), o.median,
                static_cast<double>(bytes) / 1e6 / o.median, o.min, o.max);
    std::printf(
        "  sha256sum         median %.3f s  paired ratio min/median/max %.2f / %.2f / %.2f"
        " (goal >= 3)\n",
        s1.median, r1.min, r1.median, r1.max);
    std::printf(
        "  xargs -P4 -n %d   median %.3f s  paired ratio min/median/max %.2f / %.2f / %.2f"
        " (goal >= 1)\n",
        kXargsBatch, s4.median, r4.min, r4.median, r4.max);
}

qint64 peak_kib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Child process: one whole repair run of the first `count` members; prints the peak memory
// before and after, and whether it found the folder intact. The manifest comes from the local
// server when there is one (written into its folder), else from a local server-less copy.
int repair_child(int argc, char** argv, int count) {
    QCoreApplication app(argc, argv);
    https_global_init();
    const QString root = scratch() + QStringLiteral("/repair_child");
    QDir(root).removeRecursively();
    for (const char* sub : {"base/data", "bundle/data", "bundle/assets", "tmp"}) {
        QDir().mkpath(root + '/' + QLatin1String(sub));
    }
    const QString server = qEnvironmentVariable("VANTREL_BENCH_SERVER");
    const QString www = qEnvironmentVariable("VANTREL_BENCH_WWW");
    LauncherEnvironment env = LauncherEnvironment::make(
        build_settings_values(), false, root + QStringLiteral("/base"),
        root + QStringLiteral("/bundle"), root + QStringLiteral("/tmp"), server);
    env.ca_bundle = qEnvironmentVariable("VANTREL_BENCH_CA");
    const QString name = QStringLiteral("bench_repair_manifest_%1.json").arg(count);
    env.url_manifest = server + '/' + name;
    vlog::init(env.log_file, false);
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
        bench_examination(members);
        bench_memory(argv[0], members);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_repair: %s\n", failure.what());
        return 1;
    }
}
