// The heal after an install, whole processes (the launcher's HealRun through vantrel_task), over
// a game of 5,000 files and 2.1 GiB published by the publisher's own code and served by the
// tests' HTTPS server, which counts each path's requests and body bytes itself:
//   one damaged 16 MiB file: the base archive's bytes sent over that entry's and the central
//   directory's (goal: at most 1.05), and the requests;
//   the same heal against downloading the whole base archive (curl writing 64 KiB blocks, as
//   bench_download's reference), paired rounds in alternating order, the index of the folder
//   kept and then removed before each heal (every file read again);
//   50 damaged small files spread over the archive: the requests, and the bytes over their
//   entries' compressed sizes.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "bench_files.h"
#include "paired_rounds.h"
#include "publish/release_publish.h"
#include "publish/server_layout.h"
#include "support/https_test_server.h"
#include "update/https_client.h"
#include "update/manifest.h"
#include "update/remote_zip.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kBigSize = 16 * kMiB;
constexpr int kRounds = 5;
constexpr int kSmallDamaged = 50;
constexpr double kBytesGoal = 1.05;
const QString kVersion = QStringLiteral("1.0.0");

int file_count() { return 5000 / bench_scale(); }
int big_file() { return file_count() / 2; }
qint64 size_of(int i) { return i == big_file() ? kBigSize : game_mix_size(i); }

qint64 game_bytes() {
    qint64 sum = 0;
    for (int i = 0; i < file_count(); ++i) sum += size_of(i);
    return sum;
}

QString game_folder() { return bench_scratch() + QStringLiteral("/heal_game"); }
QString www() { return bench_scratch() + QStringLiteral("/heal_www"); }
QString launcher_root() { return bench_scratch() + QStringLiteral("/heal_launcher"); }
QString index_file() { return launcher_root() + QStringLiteral("/base/data/game_index.json"); }

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// The game and its release, made once: the folder is the installed game (each heal leaves it
// whole again), published as it stands.
void ensure_release(const QString& base_url) {
    const QString manifest = www() + '/' + server_layout::kManifest;
    if (QFile::exists(manifest) &&
        read_manifest(read_file(manifest)).size() == static_cast<size_t>(file_count())) {
        return;
    }
    std::printf("making and publishing the game (%d files) ...\n", file_count());
    std::fflush(stdout);
    QDir(game_folder()).removeRecursively();
    QDir(www()).removeRecursively();
    QDir(launcher_root()).removeRecursively();
    for (int i = 0; i < file_count(); ++i) {
        write_file(game_folder() + '/' + game_member_name(i), size_of(i),
                   static_cast<quint64>(i) + 101, true);
    }
    ReleaseOptions options;
    options.game = game_folder();
    options.version = kVersion;
    options.out = www();
    options.base_url = base_url;
    publish_release(options);
}

// Damage that stays the same when made twice: a byte of the member set to its own inverse as
// first seen.
class Damage {
public:
    Damage(const QString& member, qint64 at) : path_(game_folder() + '/' + member), at_(at) {
        byte_ = static_cast<char>(~read_file(path_).at(at));
    }
    void make() const {
        QFile file(path_);
        if (!file.open(QIODevice::ReadWrite) || !file.seek(at_) || file.write(&byte_, 1) != 1) {
            throw std::runtime_error("cannot damage " + path_.toStdString());
        }
    }

private:
    QString path_;
    qint64 at_;
    char byte_;
};

// What the server sent for the base archive while `run` ran.
struct Cost {
    int requests;
    qint64 bytes;
};
template <typename Run>
Cost cost_of(const HttpsTestServer& server, const std::string& path, Run run) {
    const int requests = server.request_count(path);
    const qint64 bytes = server.body_bytes(path);
    run();
    return {server.request_count(path) - requests, server.body_bytes(path) - bytes};
}

void bench(const char* self) {
    HttpsTestServer server;
    ensure_release(server.url(QString()));
    const std::string archive_path = '/' + server_layout::base_archive(kVersion).toStdString();
    const QString archive = www() + '/' + server_layout::base_archive(kVersion);
    const QString manifest = www() + '/' + server_layout::kManifest;
    server.on_get(archive_path, test_answers::serve_file(archive));
    server.on_get('/' + server_layout::kManifest.toStdString(), test_answers::serve_file(manifest));
    const QString manifest_sha256 = QString::fromLatin1(
        QCryptographicHash::hash(read_file(manifest), QCryptographicHash::Sha256).toHex());

    // The archive's layout as the launcher's reader sees it.
    https_global_init();
    HttpsSession session;
    HttpsRequest request;
    request.url = server.url(QString::fromStdString(archive_path));
    request.ca_bundle = server.ca_file();
    const RemoteZip zip(session, request);
    std::vector<RemoteZipEntry> entries = zip.entries();
    std::sort(entries.begin(), entries.end(),
              [](const RemoteZipEntry& a, const RemoteZipEntry& b) { return a.offset < b.offset; });
    const qint64 directory = zip.file_size() - entries.back().end;
    const auto entry_of = [&entries](const QString& member) {
        const std::string suffix = '/' + member.toStdString();
        for (const RemoteZipEntry& entry : entries) {
            if (entry.name.size() >= suffix.size() &&
                entry.name.compare(entry.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return entry;
            }
        }
        throw std::runtime_error("no entry for " + member.toStdString());
    };

    const Command heal{task_program(self),
                       {QStringLiteral("heal"), server.url(QString()), server.ca_file(),
                        request.url, manifest_sha256, game_folder(), launcher_root()},
                       {}};
    const Command curl{
        QStringLiteral("stdbuf"),
        {QStringLiteral("-o65536"), QStringLiteral("curl"), QStringLiteral("-sS"),
         QStringLiteral("--fail"), QStringLiteral("--cacert"), server.ca_file(), request.url},
        bench_scratch() + QStringLiteral("/heal_whole_archive.zip")};
    // Whole, and the index written: the state after an install.
    process_seconds(heal);
    process_seconds(curl);

    const QString big = game_member_name(big_file());
    const RemoteZipEntry big_entry = entry_of(big);
    const Damage big_damage(big, kBigSize / 2);
    std::printf(
        "heal of a game of %d files (%.2f GiB, base archive %.1f MiB, central directory %.1f "
        "KiB), the tests' HTTPS server on 127.0.0.1\n",
        file_count(), static_cast<double>(game_bytes()) / (1024.0 * kMiB),
        static_cast<double>(zip.file_size()) / kMiB, static_cast<double>(directory) / 1024.0);
    big_damage.make();
    const Cost one = cost_of(server, archive_path, [&] { process_seconds(heal); });
    const qint64 one_needed = big_entry.end - big_entry.offset + directory;
    std::printf("  damaged %s: entry %.2f MiB compressed\n", qPrintable(big),
                static_cast<double>(big_entry.end - big_entry.offset) / kMiB);
    print_figure(QStringLiteral("heal, one 16 MiB file: bytes / (entry + directory)"),
                 static_cast<double>(one.bytes) / static_cast<double>(one_needed),
                 QStringLiteral("x"), kBytesGoal);
    print_figure(QStringLiteral("heal, one 16 MiB file: requests for the archive"), one.requests,
                 QString());

    const auto heal_s = [&heal] { return process_seconds(heal); };
    const auto curl_s = [&curl] { return process_seconds(curl); };
    print_ratios(QStringLiteral("heal of one 16 MiB file vs curl of the base archive"),
                 paired_ratios(kRounds, heal_s, curl_s, [&] { big_damage.make(); }), 0.0);
    print_ratios(QStringLiteral("the same, no index (every file read) vs curl"),
                 paired_ratios(kRounds, heal_s, curl_s,
                               [&] {
                                   big_damage.make();
                                   QFile::remove(index_file());
                               }),
                 0.0);
    // The index back, for what follows.
    process_seconds(heal);

    // Small files, spread evenly over the archive's order.
    std::vector<int> small;
    for (int i = 0; i < file_count(); ++i) {
        if (size_of(i) < 1 * kMiB) small.push_back(i);
    }
    std::vector<Damage> damages;
    qint64 compressed = 0;
    const int damaged = std::min<int>(kSmallDamaged, static_cast<int>(small.size()));
    for (int k = 0; k < damaged; ++k) {
        const int i = small[static_cast<size_t>(k) * small.size() / static_cast<size_t>(damaged)];
        const RemoteZipEntry entry = entry_of(game_member_name(i));
        compressed += entry.end - entry.offset;
        damages.emplace_back(game_member_name(i), size_of(i) / 2);
    }
    for (const Damage& damage : damages) damage.make();
    const Cost many = cost_of(server, archive_path, [&] { process_seconds(heal); });
    std::printf("  %d damaged small files: %.1f KiB of entries\n", damaged,
                static_cast<double>(compressed) / 1024.0);
    print_figure(QStringLiteral("heal, %1 small files: requests for the archive").arg(damaged),
                 many.requests, QString());
    print_figure(QStringLiteral("heal, %1 small files: bytes / their entries").arg(damaged),
                 static_cast<double>(many.bytes) / static_cast<double>(compressed),
                 QStringLiteral("x"));
    print_figure(QStringLiteral("heal, %1 small files: bytes / (entries + directory)").arg(damaged),
                 static_cast<double>(many.bytes) / static_cast<double>(compressed + directory),
                 QStringLiteral("x"));
    std::printf("  manifest served to every heal: %.1f KiB\n",
                static_cast<double>(QFile(manifest).size()) / 1024.0);
    QFile::remove(curl.output_file);  // a second copy of the archive, of no further use
}

}  // namespace

int main(int, char** argv) {
    try {
        bench(argv[0]);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_heal: %s\n", failure.what());
        return 1;
    }
}
