// The launcher's archive download (HTTPS client, download loop, writer thread), as a whole
// process (vantrel_task), against curl for the same 1 GiB file from the same local server:
//   curl writing 64 KiB blocks to the file (the fair reference: the launcher writes 64 KiB
//   chunks; `curl -o` writes through a 4 KiB buffer, eight times the calls)  goal >= 1.10
//   curl writing nothing (`-o /dev/null`, the ceiling of the transfer alone)  goal >= 0.95
//   a patch download with its digest against curl (64 KiB blocks) then `openssl dgst -sha256`
// Ratios are the launcher's speed over the reference's, paired round by round.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "paired_rounds.h"

namespace {

constexpr qint64 kFileSize = qint64{1} << 30;
constexpr int kRounds = 9;  // the machine is shared: more pairs steady the median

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

// A timed command whose file must be whole afterwards (checked untimed).
double seconds_writing(const Command& command, const QString& out) {
    const double seconds = process_seconds(command);
    if (!out.isEmpty() && QFileInfo(out).size() != kFileSize) {
        throw std::runtime_error(command.program.toStdString() + " left an incomplete file");
    }
    return seconds;
}

}  // namespace

int main(int, char** argv) {
    try {
        const QString server = required_env("VANTREL_BENCH_SERVER");
        const QString ca = required_env("VANTREL_BENCH_CA");
        const QString scratch = required_env("VANTREL_BENCH_SCRATCH");
        const QString name = QStringLiteral("bench/download_1GiB.bin");
        ensure_file(required_env("VANTREL_BENCH_WWW") + QLatin1Char('/') + name);
        const QString url = server + QLatin1Char('/') + name;
        const QString task = task_program(argv[0]);
        const QString out = scratch + QStringLiteral("/download.bin");
        const auto remove_out = [&] {
            QFile::remove(out);
            QFile::remove(out + QStringLiteral(".source"));
        };

        const Command launcher{task, {QStringLiteral("download"), url, ca, out}, {}};
        const Command launcher_digest{
            task, {QStringLiteral("download"), url, ca, out, QStringLiteral("--digest")}, {}};
        const QStringList curl_args = {QStringLiteral("-sS"), QStringLiteral("--fail"),
                                       QStringLiteral("--cacert"), ca};
        const Command curl_blocks{QStringLiteral("stdbuf"),
                                  QStringList{QStringLiteral("-o65536"), QStringLiteral("curl")} +
                                      curl_args + QStringList{url},
                                  out};
        const Command curl_nowhere{
            QStringLiteral("curl"),
            curl_args + QStringList{QStringLiteral("-o"), QStringLiteral("/dev/null"), url},
            {}};
        const Command curl_then_digest{
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("stdbuf -o65536 curl -sS --fail --cacert \"$1\" "
                            "\"$2\" > \"$3\" && openssl dgst -sha256 \"$3\""),
             QStringLiteral("sh"), ca, url, out},
            {}};

        std::printf("download of 1 GiB from %s, %d pairs of whole processes, alternating\n",
                    qPrintable(url), kRounds);
        const auto ours = [&](const Command& command) {
            return [&command, &out] { return seconds_writing(command, out); };
        };
        print_ratios(QStringLiteral("download vs curl writing 64 KiB blocks"),
                     paired_ratios(kRounds, ours(launcher), ours(curl_blocks), remove_out), 1.10);
        print_ratios(QStringLiteral("download vs curl -o /dev/null (no write)"),
                     paired_ratios(
                         kRounds, ours(launcher),
                         [&] { return seconds_writing(curl_nowhere, QString()); }, remove_out),
                     0.95);
        print_ratios(
            QStringLiteral("patch download + digest vs curl 64 KiB + openssl dgst"),
            paired_ratios(kRounds, ours(launcher_digest), ours(curl_then_digest), remove_out), 0.0);
        remove_out();
        return EXIT_SUCCESS;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_download: %s\n", failure.what());
        return EXIT_FAILURE;
    }
}
