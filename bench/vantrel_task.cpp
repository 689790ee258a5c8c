// The launcher's own code for one task, as a whole process, so that benchmarks time it the way
// they time the tools it is compared with (a process start, the work, the exit):
//   vantrel_task download URL CA_FILE OUT [--digest]   the archive download (prints the digest)
//   vantrel_task digest FILE                            the file digest of a patch check
//   vantrel_task extract ARCHIVE EXTRACTION_DIR GAME_DIR  extraction, the install, the removal
//   vantrel_task repair MANIFEST_FILE GAME_DIR [THREADS]  the repair's check (fails unless
//                                                         intact), by default on its own threads
//   vantrel_task heal SERVER CA ARCHIVE_URL MANIFEST_SHA256 GAME_DIR ROOT
//       the heal after an install (nothing just written) from SERVER's manifest and the base
//       archive at ARCHIVE_URL, in a launcher folder at ROOT kept from run to run (its index);
//       fails unless the folder ends whole
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "bench_environment.h"
#include "core/worker_signals.h"
#include "state/launcher_state.h"
#include "update/archive_download.h"
#include "update/archive_extract.h"
#include "update/copy_tree.h"
#include "update/file_digest.h"
#include "update/game_files_check.h"
#include "update/heal_run.h"
#include "update/https_client.h"
#include "update/manifest.h"

namespace {

QString arg(char** argv, int i) { return QString::fromLocal8Bit(argv[i]); }

int download(int argc, char** argv) {
    const QString url = arg(argv, 2);
    const ArchiveDownload target{arg(argv, 4),
                                 arg(argv, 3),
                                 [url] { return std::optional<QString>(url); },
                                 argc == 6 && QByteArray(argv[5]) == "--digest",
                                 {}};
    WorkerSignals signals;
    const std::atomic<DownloadState> state{DownloadState::Downloading};
    const DownloadResult result = download_archive(target, state, signals);
    if (result.end != DownloadEnd::Completed) {
        throw std::runtime_error("the download did not complete");
    }
    if (result.sha256) {
        std::printf("%s\n", qPrintable(*result.sha256));
    }
    return EXIT_SUCCESS;
}

int extract(char** argv) {
    const QString extraction = arg(argv, 3);
    if (!QDir().mkpath(extraction)) {
        throw std::runtime_error("cannot make " + extraction.toStdString());
    }
    ZipArchive(arg(argv, 2)).extract_all(extraction, [](double) {});
    move_tree(copy_source(extraction), arg(argv, 4));
    QDir(extraction).removeRecursively();
    return EXIT_SUCCESS;
}

int repair(int argc, char** argv) {
    QFile manifest(arg(argv, 2));
    if (!manifest.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + manifest.fileName().toStdString());
    }
    // The files are digested as the manifest is read, as the repair run does.
    GameFilesCheck check(arg(argv, 3), argc == 5 ? QByteArray(argv[4]).toInt() : 0);
    const Manifest members = read_manifest(manifest.readAll(), check.adder());
    const GameFilesVerdict verdict = check.finish({});
    if (verdict.kind != GameFilesVerdict::Kind::Intact) {
        throw std::runtime_error("damaged: " + verdict.member.toStdString());
    }
    return EXIT_SUCCESS;
}

int heal(char** argv) {
    https_global_init();
    const LauncherEnvironment env =
        bench_environment(arg(argv, 7), false, arg(argv, 2), arg(argv, 3));
    LauncherState state;
    state._url_base.set(arg(argv, 4));
    state.hash_manifest.set(arg(argv, 5));
    state.dossier_jeu.set(arg(argv, 6));
    WorkerSignals signals;
    if (HealRun(env, state, signals).run({}, true) != HealRun::End::Whole) {
        throw std::runtime_error("the heal did not end whole");
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const QByteArray task = argc > 1 ? QByteArray(argv[1]) : QByteArray();
        if (task == "download" && (argc == 5 || argc == 6)) {
            return download(argc, argv);
        }
        if (task == "digest" && argc == 3) {
            std::printf("%s\n", qPrintable(sha256_file(arg(argv, 2))));
            return EXIT_SUCCESS;
        }
        if (task == "extract" && argc == 5) {
            return extract(argv);
        }
        if (task == "repair" && (argc == 4 || argc == 5)) {
            return repair(argc, argv);
        }
        if (task == "heal" && argc == 8) {
            return heal(argv);
        }
        std::fprintf(stderr, "usage: see the head of bench/vantrel_task.cpp\n");
        return 2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vantrel_task: %s\n", failure.what());
        return EXIT_FAILURE;
    }
}
