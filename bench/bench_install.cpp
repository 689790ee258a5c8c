// The install's local work against the usual tools, whole processes on both sides (the
// launcher's through vantrel_task), paired round by round in alternating order:
//   the archive digest against `openssl dgst -sha256` (goal: at least 0.95 of its speed),
//   extraction plus install into the game folder against `bsdtar -xf` and `unzip -q` extracting
//   the same archive (Debian's unzip has its own slow inflater, bsdtar is the strong reference;
//   goals against bsdtar: 1.5 on 5,000 deflated files, 1.0 on a few large stored files), and
//   against as many bsdtar processes as the launcher has threads, each extracting its share of
//   the folders (of the files when there are fewer folders than processes; no parallel ZIP
//   extractor comes with Debian; goal: no slower),
//   the peak memory of a whole install (download, digest, extraction, copy) of a 256 MiB and a
//   2 GiB archive from the local HTTPS server, each in its own process (goal: the same within
//   a few MiB, at most 4).
// Ratios above 1 mean the launcher is faster.
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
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
#include "update/install_run.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kRounds = 5;
constexpr double kFewMiB = 4.0;

// Zips the files below `folder` (relative names) into `archive`.
void zip_folder(const QString& folder, const QString& archive, bool store) {
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) throw std::runtime_error("zip_open failed");
    QDir root(folder);
    std::function<void(const QString&)> add = [&](const QString& rel) {
        const QDir dir(root.filePath(rel));
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString name = rel.isEmpty() ? info.fileName() : rel + '/' + info.fileName();
            if (info.isDir()) {
                zip_dir_add(zip, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
                add(name);
                continue;
            }
            zip_source_t* source =
                zip_source_file(zip, QFile::encodeName(info.filePath()).constData(), 0, -1);
            const zip_int64_t index =
                zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) throw std::runtime_error("zip_file_add failed");
            if (store)
                zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
    };
    add(QString());
    if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed");
}

void bench_digest(const char* self) {
    const QString file = bench_scratch() + QStringLiteral("/digest.bin");
    const qint64 size = 1024 * kMiB / bench_scale();
    if (QFileInfo(file).size() != size) write_file(file, size, 7, false);
    const Command ours{task_program(self), {QStringLiteral("digest"), file}, {}};
    const Command openssl{
        QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), file}, {}};
    process_seconds(ours);  // warms the page cache
    print_ratios(QStringLiteral("digest of %1 MiB vs openssl dgst -sha256").arg(size / kMiB),
                 paired_ratios(
                     kRounds, [&] { return process_seconds(ours); },
                     [&] { return process_seconds(openssl); }),
                 0.95);
}

// What each bsdtar process of the parallel reference is given, `processes` of them: the
// archive's folders of files, or its files when there are fewer folders than processes
// (bsdtar matches every entry against every name it is given: 1,250 names each made it slower
// than one bsdtar).
struct Shares {
    QStringList names;
    QString kind;  // "folders" or "files"
};
Shares bsdtar_shares(const QString& archive, int processes) {
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!zip) throw std::runtime_error("zip_open failed");
    QStringList files;
    QStringList folders;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
        if (name.endsWith('/')) continue;
        files.append(name);
        const QString folder = name.section('/', 0, -2);
        if (!folder.isEmpty() && !folders.contains(folder)) folders.append(folder);
    }
    zip_discard(zip);
    if (folders.size() >= processes) return {folders, QStringLiteral("folders")};
    return {files, QStringLiteral("files")};
}

// The archive at `archive`, made once from the files `make` writes below a folder.
void ensure_archive(const QString& archive, bool store,
                    const std::function<void(const QString&)>& make) {
    if (QFileInfo::exists(archive)) return;
    const QString source = archive + QStringLiteral(".files");
    QDir(source).removeRecursively();
    make(source);
    zip_folder(source, archive, store);
    QDir(source).removeRecursively();
}

// Extraction plus install into a game folder (the extraction tree removed, as the install
// does), against bsdtar and unzip extracting the same archive.
void bench_extraction(const char* self, const QString& archive, const QString& what,
                      double bsdtar_goal) {
    const QString extraction = bench_scratch() + QStringLiteral("/ex");
    const QString game = bench_scratch() + QStringLiteral("/game");
    const QString unpacked = bench_scratch() + QStringLiteral("/unpacked");
    const auto clean = [&] {
        for (const QString& dir : {extraction, game, unpacked}) QDir(dir).removeRecursively();
        QDir().mkpath(unpacked);
    };
    const Command ours{
        task_program(self), {QStringLiteral("extract"), archive, extraction, game}, {}};
    const Command bsdtar{QStringLiteral("bsdtar"),
                         {QStringLiteral("-xf"), archive, QStringLiteral("-C"), unpacked},
                         {}};
    const Command unzip{
        QStringLiteral("unzip"),
        {QStringLiteral("-q"), QStringLiteral("-o"), archive, QStringLiteral("-d"), unpacked},
        {}};
    const auto timed = [](const Command& command) {
        return [&command] { return process_seconds(command); };
    };
    clean();
    const int threads = worker_threads(ours);  // also the archive into the page cache
    const Shares shares = bsdtar_shares(archive, threads);
    const QString list = bench_scratch() + QStringLiteral("/bsdtar_shares.list");
    {
        QFile out(list);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("cannot write the bsdtar shares");
        }
        for (const QString& name : shares.names) out.write(name.toUtf8() + '\0');
    }
    const auto per_process = static_cast<int>((shares.names.size() + threads - 1) / threads);
    const Command parallel_bsdtar{
        QStringLiteral("xargs"),
        {QStringLiteral("-0"), QStringLiteral("-a"), list, QStringLiteral("-P%1").arg(threads),
         QStringLiteral("-n"), QString::number(per_process), QStringLiteral("bsdtar"),
         QStringLiteral("-xf"), archive, QStringLiteral("-C"), unpacked},
        {}};
    const QString label = QStringLiteral("extraction + install, %1 (%2 MiB archive), vs ")
                              .arg(what)
                              .arg(QFileInfo(archive).size() / kMiB);
    std::printf("%s: the launcher used %d threads\n", qPrintable(what), threads);
    print_ratios(label + QStringLiteral("bsdtar -xf"),
                 paired_ratios(kRounds, timed(ours), timed(bsdtar), clean), bsdtar_goal);
    print_ratios(label + QStringLiteral("%1 bsdtar, each %2 of the %3")
                             .arg(threads)
                             .arg(per_process)
                             .arg(shares.kind),
                 paired_ratios(kRounds, timed(ours), timed(parallel_bsdtar), clean), 1.0);
    print_ratios(label + QStringLiteral("unzip -q"),
                 paired_ratios(kRounds, timed(ours), timed(unzip), clean), 1.00);
    clean();
    QDir(unpacked).removeRecursively();
}

void bench_extractions(const char* self) {
    // A release's shape: 5,000 files in 50 folders, most of 40 to 112 KiB, one in ten of
    // 320 KiB, two in three partly text, deflated.
    const int count = 5000 / bench_scale();
    const QString many = bench_scratch() + QStringLiteral("/release%1.zip").arg(count);
    ensure_archive(many, false, [count](const QString& files) {
        for (int i = 0; i < count; ++i) {
            const qint64 size = (i % 10 == 0) ? 320 * 1024 : 40 * 1024 + (i % 7) * 12 * 1024;
            write_file(files + QStringLiteral("/Kalimor/www/data%1/file%2.bin").arg(i % 50).arg(i),
                       size, static_cast<quint64>(i + 11), i % 3 != 0);
        }
    });
    bench_extraction(self, many, QStringLiteral("%1 deflated files").arg(count), 1.5);
    // Videos and packed data: a few large files, stored.
    const qint64 movie = 256 * kMiB / bench_scale();
    const QString large =
        bench_scratch() + QStringLiteral("/release_stored_%1.zip").arg(movie / kMiB);
    ensure_archive(large, true, [movie](const QString& files) {
        for (int i = 0; i < 4; ++i) {
            write_file(files + QStringLiteral("/Kalimor/movies/movie%1.bin").arg(i), movie,
                       static_cast<quint64>(i + 500), false);
        }
    });
    bench_extraction(self, large, QStringLiteral("4 stored files of %1 MiB").arg(movie / kMiB),
                     1.0);
}

// Child process: one whole install of SERVER/name into a fresh game folder; prints VmHWM.
int install_child(int argc, char** argv, const QString& name, const QString& digest) {
    QCoreApplication app(argc, argv);
    const QString root = bench_scratch() + QStringLiteral("/install_") + name;
    const LauncherEnvironment env = bench_environment(root);
    const QString server = qEnvironmentVariable("VANTREL_BENCH_SERVER");
    LauncherState state;
    WorkerSignals signals;
    const QString url = server + '/' + name;
    state.dossier_jeu.set(root + QStringLiteral("/game"));
    state.url_telechargement_actuelle.set(url);
    state._url_patch.set(url);  // a patch: its digest is checked too
    state.hash_distant.set(digest);
    state.version_cible.set(QStringLiteral("9.9.9"));
    const qint64 before = peak_kib();
    QString recorded;
    InstallRun(env, state, signals, state.download_target(), [&](const QString& version) {
        recorded = version;
    }).run();
    const bool installed = recorded == QStringLiteral("9.9.9");
    std::printf("%lld %lld %d\n", before, peak_kib(), installed ? 1 : 0);
    QDir(root).removeRecursively();
    std::fflush(stdout);
    std::_Exit(0);
}

void bench_memory(const char* self) {
    const QString www = qEnvironmentVariable("VANTREL_BENCH_WWW");
    if (www.isEmpty() || qEnvironmentVariable("VANTREL_BENCH_SERVER").isEmpty()) {
        std::printf("install peak memory: skipped (run scripts/bench.sh for the local server)\n");
        return;
    }
    std::vector<std::pair<QString, qint64>> peaks;
    for (const qint64 mib : {256 / bench_scale(), 2048 / bench_scale()}) {
        // With a game to start: an install that leaves none fails.
        const QString name = QStringLiteral("bench_game_%1.zip").arg(mib);
        const QString archive = www + '/' + name;
        if (!QFileInfo::exists(archive)) {
            const QString files = bench_scratch() + QStringLiteral("/memory_files");
            QDir(files).removeRecursively();
            // Parts of 32 MiB (smaller in a quick run).
            const qint64 part = std::min<qint64>(32, std::max<qint64>(mib / 8, 1));
            for (qint64 i = 0; i < mib / part; ++i) {
                write_file(files + QStringLiteral("/Kalimor/data/part%1.bin").arg(i), part * kMiB,
                           static_cast<quint64>(i + 100), false);
            }
            write_file(files + QStringLiteral("/Kalimor/Kalimor.exe"), 4096, 99, false);
            zip_folder(files, archive, true);
            QDir(files).removeRecursively();
        }
        QProcess child;
        child.start(QString::fromLocal8Bit(self),
                    {QStringLiteral("--install"), name, sha256_file(archive)});
        child.waitForFinished(-1);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 3 || figures[2] != "1") {
            throw std::runtime_error("the install of " + name.toStdString() + " failed");
        }
        peaks.emplace_back(name, figures[1].toLongLong());
        print_figure(QStringLiteral("install of a %1 MiB archive: peak memory (VmHWM)").arg(mib),
                     figures[1].toDouble() / 1024.0, QStringLiteral("MiB"));
        std::printf("  %.1f MiB before the install\n", figures[0].toDouble() / 1024.0);
    }
    print_figure(QStringLiteral("install peak memory, the large - the small archive"),
                 static_cast<double>(peaks[1].second - peaks[0].second) / 1024.0,
                 QStringLiteral("MiB"), kFewMiB);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && QByteArray(argv[1]) == "--install") {
            return install_child(argc, argv, QString::fromLocal8Bit(argv[2]),
                                 QString::fromLocal8Bit(argv[3]));
        }
        bench_digest(argv[0]);
        bench_extractions(argv[0]);
        bench_memory(argv[0]);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_install: %s\n", failure.what());
        return 1;
    }
}
