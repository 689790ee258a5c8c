// Publishing a release against the usual tools, the same work timed the same way: a tree of
// 5,000 files and 2 GB (each half text, half noise, in 50 folders) published by
// `vantrel-publish release` (base archive, manifest digests, the archive's digest, record)
// against one shell doing the same with:
//   7-Zip's multi-threaded ZIP (`7z a -tzip -mmt=on`) at the level that matches zlib's level 6,
//   the publisher's (the lowest whose archive is no larger, else the closest in size), then
//   `xargs -P<T> openssl dgst -sha256` of every file and the archive's digest: the fair
//   reference, T being the publisher's threads
//   `zip -qr` and `sha256sum`, one core
// Both are whole processes, timed in pairs of alternating order; the ratio is the publisher's
// speed over the reference's (goal: at least 1 against either).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "bench_files.h"
#include "paired_rounds.h"

namespace {

constexpr int kRounds = 5;
// 7-Zip's Deflate levels; 7 and 9 make more passes than zlib's level 6 ever does.
constexpr int kSevenZipLevels[] = {1, 3, 5};

// The tree, made once and kept in the scratch folder.
QString release_tree(int files, qint64 total) {
    const QString tree = bench_scratch() + QStringLiteral("/publish_release_%1").arg(files);
    const QString done = tree + QStringLiteral(".complete");
    if (QFileInfo::exists(done)) return tree;
    QDir(tree).removeRecursively();
    // Sizes from 1 to 1000 parts of the total, in a fixed pseudo-random order.
    std::vector<qint64> size(static_cast<size_t>(files));
    qint64 sum = 0;
    for (int i = 0; i < files; ++i) {
        sum += (size[static_cast<size_t>(i)] = 1 + (i * 7919LL + 13) % 1000);
    }
    for (int i = 0; i < files; ++i) {
        write_file(tree + QStringLiteral("/data%1/file%2.bin")
                              .arg(i % 50, 2, 10, QLatin1Char('0'))
                              .arg(i, 4, 10, QLatin1Char('0')),
                   size[static_cast<size_t>(i)] * total / sum, static_cast<quint64>(i) + 1, true);
    }
    QFile(done).open(QIODevice::WriteOnly);
    return tree;
}

double megabytes(const QString& file) { return static_cast<double>(QFileInfo(file).size()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    try {
        const int files = 5000 / bench_scale();
        const qint64 total = qint64{2} * 1000 * 1000 * 1000 / bench_scale();
        const QString tree = release_tree(files, total);
        const QString ours = bench_scratch() + QStringLiteral("/publish_out");
        const QString theirs = bench_scratch() + QStringLiteral("/publish_ref");
        const QString our_archive = ours + QStringLiteral("/jeu/kalimor_1.0.0_complet.zip");
        const QString their_archive = theirs + QStringLiteral("/ref.zip");
        const Command publish{
            QStringLiteral(VANTREL_PUBLISH_EXE),
            {QStringLiteral("release"), QStringLiteral("--game"), tree, QStringLiteral("--version"),
             QStringLiteral("1.0.0"), QStringLiteral("--out"), ours, QStringLiteral("--base-url"),
             QStringLiteral("https://bench.example")},
            {}};
        // Each side removes its own output before it is timed, so both stay for the sizes.
        const auto clear = [](const QString& out) {
            QDir(out).removeRecursively();
            QDir().mkpath(out);
        };
        const auto timed = [&](const Command& command, const QString& out) {
            clear(out);
            return process_seconds(command);
        };
        clear(ours);
        const int threads = worker_threads(publish);  // also the tree into the page cache
        const double our_size = megabytes(our_archive);

        const auto seven_zip = [&](int level) {
            return Command{
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("cd \"$0\" && 7z a -tzip -mmt=on -mx=\"$2\" -bso0 -bsp0 "
                                "\"$1/ref.zip\" . && find . -type f -print0 | "
                                "xargs -0 -P\"$3\" -n \"$4\" openssl dgst -sha256 >/dev/null && "
                                "openssl dgst -sha256 \"$1/ref.zip\""),
                 tree, theirs, QString::number(level), QString::number(threads),
                 QString::number((files + threads - 1) / threads)},
                {}};
        };
        // The level: the fastest (the lowest) whose archive is no larger than the publisher's
        // (within 0.5 %), else the one closest in size; each tried once.
        const double most = our_size * 1.005;
        int level = 0;
        double level_size = 0.0;
        for (const int candidate : kSevenZipLevels) {
            timed(seven_zip(candidate), theirs);
            const double size = megabytes(their_archive);
            std::printf("7z -mx=%d: %.1f MB\n", candidate, size);
            const bool fits = level != 0 && level_size <= most;
            if (!fits && (level == 0 || size <= most ||
                          std::abs(size - our_size) < std::abs(level_size - our_size))) {
                level = candidate;
                level_size = size;
            }
        }
        const Command fair = seven_zip(level);
        const Command one_core{
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("cd \"$0\" && zip -qr \"$1/ref.zip\" . && find . -type f -print0 | "
                            "xargs -0 sha256sum >/dev/null && sha256sum \"$1/ref.zip\""),
             tree, theirs},
            {}};
        std::printf("publishing %d files, %.1f GB; the publisher used %d threads; %d pairs\n",
                    files, static_cast<double>(total) / 1e9, threads, kRounds);
        const QString what = QStringLiteral("publish %1 files: vantrel-publish / ").arg(files);
        print_ratios(
            what + QStringLiteral("7z -mmt -mx=%1 + openssl -P%2").arg(level).arg(threads),
            paired_ratios(
                kRounds, [&] { return timed(publish, ours); }, [&] { return timed(fair, theirs); }),
            1.0);
        print_figure(QStringLiteral("publish: vantrel-publish's archive"), megabytes(our_archive),
                     QStringLiteral("MB"));
        print_figure(QStringLiteral("publish: 7z -mx=%1's archive").arg(level),
                     megabytes(their_archive), QStringLiteral("MB"));
        print_ratios(what + QStringLiteral("zip -r + sha256sum"),
                     paired_ratios(
                         kRounds, [&] { return timed(publish, ours); },
                         [&] { return timed(one_core, theirs); }),
                     1.0);
        print_figure(QStringLiteral("publish: zip -r's archive"), megabytes(their_archive),
                     QStringLiteral("MB"));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_publish: %s\n", failure.what());
        return 1;
    }
    return 0;
}
