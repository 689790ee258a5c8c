#include "publish/release_publish.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "core/json_file.h"
#include "publish/release_archive.h"
#include "publish/release_digests.h"
#include "publish/release_files.h"
#include "publish/server_files.h"
#include "publish/server_layout.h"
#include "publish/signing_key.h"
#include "update/archive_extract.h"
#include "update/file_digest.h"
#include "update/launcher_update_run.h"
#include "update/manifest_path.h"
#include "update/version_record.h"

namespace {

[[noreturn]] void refuse(const QString& why) { throw std::runtime_error(why.toStdString()); }

// Only digits and dots: the launcher compares such versions as numbers, and they name files.
void require_version(const QString& version, const char* option) {
    if (!is_dotted_version(version)) {
        refuse(QStringLiteral("%1 must be a dotted decimal version, not \"%2\"")
                   .arg(QString::fromUtf8(option), version));
    }
}

void require_older(const QString& older, const char* option, const QString& version) {
    require_version(older, option);
    if (!comparer_versions(Json(version.toStdString()), Json(older.toStdString()))) {
        refuse(QStringLiteral("%1 %2 is not older than --version %3")
                   .arg(QString::fromUtf8(option), older, version));
    }
}

// Options that only make sense together.
void require_together(const QString& first, const char* first_option, const QString& second,
                      const char* second_option) {
    if (first.isEmpty() != second.isEmpty()) {
        refuse(QStringLiteral("%1 and %2 go together")
                   .arg(QString::fromUtf8(first_option), QString::fromUtf8(second_option)));
    }
}

void check(const ReleaseOptions& options) {
    if (options.game.isEmpty() || options.out.isEmpty() || options.base_url.isEmpty()) {
        refuse(QStringLiteral("--game, --version, --out and --base-url are required"));
    }
    require_version(options.version, "--version");
    if (!options.base_url.startsWith(QStringLiteral("https://")) ||
        options.base_url.contains(QLatin1Char('?')) ||
        options.base_url.contains(QLatin1Char('#'))) {
        refuse(
            QStringLiteral("--base-url must be an https address without query: the launcher "
                           "fetches nothing else"));
    }
    require_together(options.previous, "--previous", options.previous_version,
                     "--previous-version");
    require_together(options.rollback, "--rollback", options.rollback_version,
                     "--rollback-version");
    require_together(options.launcher, "--launcher", options.launcher_version,
                     "--launcher-version");
    if (!options.launcher.isEmpty() && options.key.isEmpty()) {
        refuse(QStringLiteral("--launcher needs --key: a launcher is never published unsigned"));
    }

    if (!options.previous.isEmpty()) {
        require_older(options.previous_version, "--previous-version", options.version);
    }
    if (!options.rollback.isEmpty()) {
        require_older(options.rollback_version, "--rollback-version", options.version);
        const ZipArchive readable(options.rollback);  // as the launcher will read it
    }
    if (!options.launcher.isEmpty()) {
        require_version(options.launcher_version, "--launcher-version");
        // The launcher takes a smaller file for an error page and refuses it.
        if (QFileInfo(options.launcher).size() < LauncherUpdateRun::kSizeFloor) {
            refuse(QStringLiteral("%1: under %2 bytes, which the launcher refuses")
                       .arg(options.launcher)
                       .arg(LauncherUpdateRun::kSizeFloor));
        }
    }
}

// The change log as the patch notes show it: UTF-8, without the file's final line feeds.
QString changelog_text(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    const QByteArray bytes = read_whole(path);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.startsWith("\xEF\xBB\xBF")) {
        refuse(path + QStringLiteral(": not UTF-8 text (without byte-order mark)"));
    }
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    return text;
}

// The archive items of `files`, all inside the top folder.
std::vector<ArchiveItem> archive_items(const std::vector<const ReleaseFile*>& files) {
    std::vector<ArchiveItem> items{{server_layout::kTopFolder, {}, false, 0}};
    for (const ReleaseFile* file : files) {
        items.push_back({server_layout::kTopFolder + file->name.toUtf8(),
                         file->folder ? QString() : file->path, file->executable, file->size});
    }
    return items;
}

struct Release {
    std::vector<ReleaseFile> files;
    std::vector<LeftOut> left_out;
    std::vector<QString> digests;
};

// A name the repair would refuse in the manifest is refused here, before the release goes out
// (release_files refuses what the install drops; this is the repair's own word on the rest).
void require_repairable(const std::vector<ReleaseFile>& files) {
    for (const ReleaseFile& file : files) {
        try {
            member_parts(file.name.toStdString());
        } catch (const std::runtime_error& refusal) {
            refuse(QStringLiteral("%1: a name the launcher's repair refuses (%2)")
                       .arg(file.path, QString::fromUtf8(refusal.what())));
        }
    }
}

Release read_release(const QString& folder, int threads) {
    ReleaseListing listing = release_files(folder);
    Release release{std::move(listing.files), std::move(listing.left_out), {}};
    require_repairable(release.files);
    release.digests = release_digests(release.files, threads);
    return release;
}

// What a patch from `previous` holds: the files added or changed (content or execute bit) and
// the folders added. Files the previous release had and this one lacks stay where they are,
// as an install removes nothing.
std::vector<const ReleaseFile*> changed_files(const Release& current, const Release& previous) {
    std::unordered_map<QString, std::pair<const ReleaseFile*, const QString*>> before;
    for (std::size_t i = 0; i < previous.files.size(); ++i) {
        before.emplace(previous.files[i].name, std::pair(&previous.files[i], &previous.digests[i]));
    }
    std::vector<const ReleaseFile*> changed;
    for (std::size_t i = 0; i < current.files.size(); ++i) {
        const ReleaseFile& file = current.files[i];
        const auto it = before.find(file.name);
        if (it == before.end() || it->second.first->folder != file.folder ||
            it->second.first->executable != file.executable ||
            *it->second.second != current.digests[i]) {
            changed.push_back(&file);
        }
    }
    return changed;
}

}  // namespace

PublishedRelease publish_release(const ReleaseOptions& options) {
    check(options);
    const QString changelog = changelog_text(options.changelog);
    std::optional<SigningKey> key;
    qint64 serial = 0;
    if (!options.key.isEmpty()) {
        key.emplace(options.key);
        serial = served_serial(options.out, *key) + 1;
    }
    QByteArray executable;
    if (!options.launcher.isEmpty()) {
        executable = read_whole(options.launcher);
    }
    QString base_url = options.base_url;
    while (base_url.endsWith(QLatin1Char('/'))) {
        base_url.chop(1);
    }
    const auto url = [&](const QString& relative) { return base_url + '/' + relative; };
    const auto at = [&](const QString& relative) { return options.out + '/' + relative; };
    StagedFiles staged(options.out, options.replace);
    const auto archive = [&](const QString& relative, const std::vector<ArchiveItem>& items) {
        const QString path = staged.stage(relative);
        write_archive(path, items, ArchiveOptions{options.threads});
        return path;
    };

    // Both read before anything is written: a refused file stops the release with nothing out.
    const Release release = read_release(options.game, options.threads);
    std::optional<Release> previous;
    if (!options.previous.isEmpty()) {
        previous = read_release(options.previous, options.threads);
    }
    std::vector<const ReleaseFile*> all;
    for (const ReleaseFile& file : release.files) {
        all.push_back(&file);
    }
    const QString base = server_layout::base_archive(options.version);
    const QString base_path = archive(base, archive_items(all));
    QString patch_path = base_path;

    QString patch = base;
    if (previous) {
        patch = server_layout::patch_archive(options.previous_version, options.version);
        patch_path = archive(patch, archive_items(changed_files(release, *previous)));
    }

    Json manifest = Json::object();
    for (std::size_t i = 0; i < release.files.size(); ++i) {
        if (!release.files[i].folder) {
            manifest[release.files[i].name.toStdString()] = release.digests[i].toStdString();
        }
    }
    const QByteArray manifest_bytes = document_bytes(manifest);

    Json record = Json::object();
    if (!options.launcher.isEmpty()) {
        const QString relative = server_layout::launcher(options.launcher_version);
        write_in_place(staged.stage(relative), executable);
        record["launcher_version"] = options.launcher_version.toStdString();
        record["url_launcher"] = url(relative).toStdString();
        record["signature_launcher"] = key->sign(executable).toStdString();
    }
    record["version"] = options.version.toStdString();
    record["hash_sha256"] = sha256_file(patch_path).toStdString();
    record[kHashManifest] = sha256_of(manifest_bytes).toStdString();
    record["url_jeu_de_base"] = url(base).toStdString();
    if (key) {
        record["hash_sha256_base"] = sha256_file(base_path).toStdString();
    }
    record["url_telechargement"] = url(patch).toStdString();
    if (!options.rollback.isEmpty()) {
        const QString relative = server_layout::base_archive(options.rollback_version);
        // Given as the archive already in place (an earlier base archive): nothing to copy.
        if (QFileInfo(options.rollback).canonicalFilePath() !=
            QFileInfo(at(relative)).canonicalFilePath()) {
            copy_in_place(options.rollback, staged.stage(relative));
        }
        record["version_rollback"] = options.rollback_version.toStdString();
        record["url_rollback"] = url(relative).toStdString();
        if (key) {
            record["hash_sha256_rollback"] = sha256_file(options.rollback).toStdString();
        }
    }
    record["changelog"] = changelog.toStdString();
    if (key) {
        refresh_record(record, serial,
                       options.expires.isValid()
                           ? options.expires
                           : QDateTime::currentDateTimeUtc().addDays(kDefaultExpiresDays));
    }

    const StagedFiles::Put put = staged.put_in_place();
    PublishedRelease published{release.left_out, put.written, put.replaced, put.unchanged};
    write_in_place(at(server_layout::kManifest), manifest_bytes);
    published.written << server_layout::kManifest;
    if (key) {
        write_signed_record(options.out, record, *key);
        published.written << server_layout::kRecord << record_signature_name();
    } else {
        write_in_place(at(server_layout::kRecord), document_bytes(record));
        published.written << server_layout::kRecord;
    }
    return published;
}
