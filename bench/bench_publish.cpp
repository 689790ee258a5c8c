// Publishing a release against the usual tools, the same work timed the same way: a tree of
// 5,000 files and 2 GB (each half text, half noise, in 50 folders) published by
// `vantrel-publish release` (base archive, manifest digests, the archive's digest, record)
// against one shell running `zip -qr` of the tree, `sha256sum` of every file and of the
// archive. Both are whole processes, timed in pairs of alternating order; the ratio is the
// publisher's speed over the reference's (goal: at least 1).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "bench_files.h"
#include "paired_rounds.h"

namespace {

constexpr int kFiles = 5000;
constexpr qint64 kTotal = qint64{2} * 1000 * 1000 * 1000;
constexpr int kRounds = 5;

// The tree, made once and kept in the scratch folder.
QString release_tree() {
    const QString tree = bench_scratch() + QStringLiteral("/publish_release");
    const QString done = tree + QStringLiteral(".complete");
    if (QFileInfo::exists(done)) return tree;
    QDir(tree).removeRecursively();
    // Sizes from 1 to 1000 parts of the total, in a fixed pseudo-random order.
    std::vector<qint64> size(kFiles);
    qint64 sum = 0;
    for (int i = 0; i < kFiles; ++i) {
        sum += (size[static_cast<size_t>(i)] = 1 + (i * 7919LL + 13) % 1000);
    }
    for (int i = 0; i < kFiles; ++i) {
        write_file(tree + QStringLiteral("/data%1/file%2.bin")
                              .arg(i % 50, 2, 10, QLatin1Char('0'))
                              .arg(i, 4, 10, QLatin1Char('0')),
                   size[static_cast<size_t>(i)] * kTotal / sum, static_cast<quint64>(i) + 1, true);
    }
    QFile(done).open(QIODevice::WriteOnly);
    return tree;
}

}  // namespace

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    try {
        const QString tree = release_tree();
        const QString ours = bench_scratch() + QStringLiteral("/publish_out");
        const QString theirs = bench_scratch() + QStringLiteral("/publish_ref");
        const Command publish{
            QStringLiteral(VANTREL_PUBLISH_EXE),
            {QStringLiteral("release"), QStringLiteral("--game"), tree, QStringLiteral("--version"),
             QStringLiteral("1.0.0"), QStringLiteral("--out"), ours, QStringLiteral("--base-url"),
             QStringLiteral("https://bench.example")},
            {}};
        const Command reference{
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("cd \"$0\" && zip -qr \"$1/ref.zip\" . && find . -type f -print0 | "
                            "xargs -0 sha256sum >/dev/null && sha256sum \"$1/ref.zip\""),
             tree, theirs},
            {}};
        // Each side removes its own output before it is timed, so both stay for the sizes.
        const auto timed = [](const Command& command, const QString& out) {
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            return process_seconds(command);
        };
        timed(publish, ours);  // the tree into the page cache
        print_ratios(
            QStringLiteral("publish 5000 files, 2 GB: vantrel-publish / zip -r + sha256sum"),
            paired_ratios(
                kRounds, [&] { return timed(publish, ours); },
                [&] { return timed(reference, theirs); }),
            1.0);
        std::printf(
            "archive sizes: vantrel-publish %.1f MB, zip -r %.1f MB\n",
            static_cast<double>(
                QFileInfo(ours + QStringLiteral("/jeu/kalimor_1.0.0_complet.zip")).size()) /
                1e6,
            static_cast<double>(QFileInfo(theirs + QStringLiteral("/ref.zip")).size()) / 1e6);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_publish: %s\n", failure.what());
        return 1;
    }
    return 0;
}
