// The launcher's archive download (HTTPS client + download loop, 64 KiB chunks to the file)
// against `curl -o` for the same large file from the same local server, in alternating rounds.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "core/worker_signals.h"
#include "update/archive_download.h"
#include "update/https_client.h"

namespace {

constexpr qint64 kFileSize = qint64{1} << 30;
constexpr int kRounds = 3;

QString required_env(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) {
        throw std::runtime_error(std::string(name) + " is not set (run scripts/bench.sh)");
    }
    return value;
}

// The served file, made once: 1 MiB of random bytes repeated.
void ensure_file(const QString& path) {
    if (QFileInfo(path).size() == kFileSize) {
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    std::vector<quint32> words(std::size_t{1} << 18);
    QRandomGenerator::global()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray block(reinterpret_cast<const char*>(words.data()),
                           static_cast<qsizetype>(words.size() * sizeof(quint32)));
    for (qint64 done = 0; done < kFileSize; done += block.size()) {
        if (file.write(block) != block.size()) {
            throw std::runtime_error("cannot write " + path.toStdString());
        }
    }
}

template <class Body>
double seconds_of(const Body& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void check_size(const QString& path) {
    if (QFileInfo(path).size() != kFileSize) {
        throw std::runtime_error(path.toStdString() + " is not complete");
    }
}

double curl_seconds(const QString& url, const QString& ca, const QString& out) {
    QFile::remove(out);
    QProcess curl;
    const double seconds = seconds_of([&] {
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--cacert"), ca,
                    QStringLiteral("-o"), out, url});
        if (!curl.waitForFinished(-1) || curl.exitCode() != 0) {
            throw std::runtime_error("curl failed: " + curl.readAllStandardError().toStdString());
        }
    });
    check_size(out);
    return seconds;
}

double launcher_seconds(const QString& url, const QString& ca, const QString& out) {
    delete_archive(out);
    WorkerSignals signals;
    const std::atomic<DownloadState> state{DownloadState::Downloading};
    const ArchiveDownload download{out, ca, [url] { return std::optional<QString>(url); }};
    const double seconds = seconds_of([&] {
        if (download_archive(download, state, signals).end != DownloadEnd::Completed) {
            throw std::runtime_error("the launcher's download did not complete");
        }
    });
    check_size(out);
    return seconds;
}

double mb_per_s(double seconds) { return static_cast<double>(kFileSize) / seconds / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        https_global_init();
        const QString server = required_env("VANTREL_BENCH_SERVER");
        const QString ca = required_env("VANTREL_BENCH_CA");
        const QString scratch = required_env("VANTREL_BENCH_SCRATCH");
        const QString name = QStringLiteral("bench/download_1GiB.bin");
        ensure_file(required_env("VANTREL_BENCH_WWW") + QLatin1Char('/') + name);
        const QString url = server + QLatin1Char('/') + name;
        const QString curl_out = scratch + QStringLiteral("/download_curl.bin");
        const QString launcher_out = scratch + QStringLiteral("/download_launcher.bin");

        std::printf("download of 1 GiB from %s, %d alternating rounds\n", qPrintable(url), kRounds);
        double best_curl = 0.0;
        double best_launcher = 0.0;
        for (int round = 1; round <= kRounds; ++round) {
            const double curl = mb_per_s(curl_seconds(url, ca, curl_out));
            const double launcher = mb_per_s(launcher_seconds(url, ca, launcher_out));
            best_curl = std::max(best_curl, curl);
            best_launcher = std::max(best_launcher, launcher);
            std::printf("  round %d: curl -o %.0f MB/s, launcher %.0f MB/s\n", round, curl,
                        launcher);
        }
        QFile::remove(curl_out);
        delete_archive(launcher_out);
        const double ratio = best_launcher / best_curl;
        std::printf(
            "download: launcher %.0f MB/s, curl -o %.0f MB/s (best of %d), ratio %.2f (goal >= "
            "0.95)%s\n",
            best_launcher, best_curl, kRounds, ratio, ratio >= 0.95 ? "" : "  BELOW GOAL");
        return EXIT_SUCCESS;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_download: %s\n", failure.what());
        return EXIT_FAILURE;
    }
}
