#include "publish/server_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <map>
#include <optional>
#include <stdexcept>

#include "core/json_file.h"
#include "publish/release_digests.h"
#include "publish/release_files.h"
#include "publish/release_version.h"
#include "publish/server_layout.h"
#include "update/archive_extract.h"
#include "update/copy_tree.h"
#include "update/file_digest.h"
#include "update/launcher_signature.h"
#include "update/launcher_update_run.h"
#include "update/manifest.h"
#include "update/manifest_path.h"
#include "update/version_record.h"

namespace {

[[noreturn]] void fail(const QString& why) { throw std::runtime_error(why.toStdString()); }

// A file below the root that an address names: the longest tail of the address's path that
// is a file there. The rest of the address before that tail is its base.
struct Resolved {
    QString file;
    QString base;
};

std::optional<Resolved> resolve(const QString& root, const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.hasQuery() ||
        url.hasFragment()) {
        return std::nullopt;
    }
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList encoded =
        url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")) || parts.size() != encoded.size()) {
        return std::nullopt;
    }
    for (qsizetype first = 0; first < parts.size(); ++first) {
        const QFileInfo info(root + '/' + parts.mid(first).join(QLatin1Char('/')));
        const QString tail = '/' + encoded.mid(first).join(QLatin1Char('/'));
        if (info.isFile() && !info.isSymLink() && address.endsWith(tail)) {
            return Resolved{info.filePath(), address.chopped(tail.size())};
        }
    }
    return std::nullopt;
}

QByteArray read_whole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
    }
    return file.readAll();
}

// What an install of the archive puts in the game folder: name -> digest, save folders left out.
std::map<QString, QString> installed_digests(const QString& archive, int threads) {
    QTemporaryDir extraction;
    if (!extraction.isValid()) {
        throw std::runtime_error("no temporary folder for the extraction");
    }
    ZipArchive(archive).extract_all(extraction.path(), [](double) {});
    const std::vector<ReleaseFile> files = release_files(copy_source(extraction.path()));
    const std::vector<QString> digests = release_digests(files, threads);
    std::map<QString, QString> installed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].folder) {
            installed.emplace(files[i].name, digests[i]);
        }
    }
    return installed;
}

// The first few names of a list, for a one-line detail.
QString some(const QStringList& names) {
    constexpr qsizetype kShown = 3;
    QString text = names.mid(0, kShown).join(QStringLiteral(", "));
    if (names.size() > kShown) {
        text += QStringLiteral(" and %1 more").arg(names.size() - kShown);
    }
    return text;
}

// Throws what differs between the manifest and what the base archive installs.
QString check_manifest(const QString& root, const QString& base_archive, int threads) {
    const std::vector<ManifestMember> members =
        read_manifest(read_whole(root + '/' + server_layout::kManifest));
    std::map<QString, QString> installed = installed_digests(base_archive, threads);
    const std::size_t files = installed.size();
    QStringList refused;
    QStringList absent;
    QStringList differing;
    for (const ManifestMember& member : members) {
        const QString name = QString::fromStdString(member.name);
        try {
            member_parts(member.name);  // the repair's own name rules
        } catch (const std::runtime_error& refusal) {
            refused << QString::fromUtf8(refusal.what());
            continue;
        }
        const auto it = installed.find(name);
        if (it == installed.end()) {
            absent << name;
            continue;
        }
        if (!member.digest || QString::fromStdString(*member.digest) != it->second) {
            differing << name;
        }
        installed.erase(it);
    }
    QStringList unlisted;
    for (const auto& [name, digest] : installed) {
        unlisted << name;
    }
    QStringList problems;
    if (!refused.isEmpty()) problems << QStringLiteral("refused by the repair: ") + some(refused);
    if (!absent.isEmpty()) problems << QStringLiteral("listed but not installed: ") + some(absent);
    if (!differing.isEmpty()) problems << QStringLiteral("digest differs: ") + some(differing);
    if (!unlisted.isEmpty())
        problems << QStringLiteral("installed but not listed: ") + some(unlisted);
    if (!problems.isEmpty()) {
        fail(problems.join(QStringLiteral("; ")));
    }
    return QStringLiteral("the %1 files the base archive installs, with their digests").arg(files);
}

class Checks {
public:
    std::vector<ServerCheck> done;

    // Runs `check`, which returns the detail of a pass or throws the reason of a failure.
    template <typename Check>
    bool run(const QString& name, Check check) {
        try {
            done.push_back({name, true, check()});
        } catch (const std::exception& failure) {
            done.push_back({name, false, QString::fromUtf8(failure.what())});
        }
        return done.back().passed;
    }
};

// The record's versions are dotted decimals and its rollback is older than its release.
QString check_versions(const Json& document, const VersionRecord& record) {
    const QString launcher = json_text(document.value("launcher_version", Json()));
    if (!is_dotted_version(record.version)) fail("version is no dotted decimal: " + record.version);
    if (document.contains("launcher_version") && !is_dotted_version(launcher)) {
        fail("launcher_version is no dotted decimal: " + launcher);
    }
    if (record.version_rollback.isEmpty()) {
        return QStringLiteral("release %1, no rollback").arg(record.version);
    }
    if (!is_dotted_version(record.version_rollback) ||
        !comparer_versions(Json(record.version.toStdString()),
                           Json(record.version_rollback.toStdString()))) {
        fail(QStringLiteral("version_rollback %1 is not older than version %2")
                 .arg(record.version_rollback, record.version));
    }
    return QStringLiteral("release %1 after rollback %2")
        .arg(record.version, record.version_rollback);
}

// The files that the record's addresses name, and the base address they share.
struct ServedFiles {
    std::map<QString, QString> files;  // member -> file
    std::optional<QString> base;
};

// The address of the record's member `name` names a file below the root, from the same base
// as the others, which reads as the launcher reads it; the file is noted in `served`.
QString check_address(const QString& root, const QString& name, const QString& address,
                      ServedFiles& served) {
    const std::optional<Resolved> resolved = resolve(root, address);
    if (!resolved) fail("names no file below the root: \"" + address + '"');
    if (served.base && *served.base != resolved->base) {
        fail(
            QStringLiteral("served from %1, the others from %2").arg(resolved->base, *served.base));
    }
    served.base = resolved->base;
    QString detail = QDir(root).relativeFilePath(resolved->file);
    if (name != QStringLiteral("url_launcher")) {
        detail +=
            QStringLiteral(", a ZIP of %1 entries").arg(ZipArchive(resolved->file).entry_count());
    } else if (QFileInfo(resolved->file).size() < LauncherUpdateRun::kSizeFloor) {
        fail(detail + QStringLiteral(": under %1 bytes, which the launcher refuses")
                          .arg(LauncherUpdateRun::kSizeFloor));
    }
    served.files[name] = resolved->file;
    return detail;
}

// Checks each address of the record (the optional ones when present); returns the files of
// those that passed, by member.
std::map<QString, QString> check_addresses(Checks& checks, const QString& root,
                                           const VersionRecord& record) {
    const std::pair<const char*, QString> addresses[] = {
        {"url_jeu_de_base", record.url_jeu_de_base.value_or(QString())},
        {"url_telechargement", record.url_telechargement.value_or(QString())},
        {"url_rollback", record.url_rollback},
        {"url_launcher", record.url_launcher},
    };
    ServedFiles served;
    for (const auto& member : addresses) {
        const QString name = QString::fromUtf8(member.first);
        const QString& address = member.second;  // not a binding: the lambda below takes it
        if (address.isEmpty() && name != QStringLiteral("url_jeu_de_base") &&
            name != QStringLiteral("url_telechargement")) {
            continue;  // optional, and absent
        }
        checks.run(name, [&] { return check_address(root, name, address, served); });
    }
    return std::move(served.files);
}

// The patch archive has the record's digest.
QString check_patch_digest(const QString& archive, const VersionRecord& record) {
    const QString digest = sha256_file(archive);
    if (!record.hash_sha256) fail(QStringLiteral("absent"));
    if (*record.hash_sha256 != digest) {
        fail("the patch archive's digest is " + digest + ", the record says " +
             *record.hash_sha256);
    }
    return QStringLiteral("the patch archive's digest");
}

// The new launcher's signature verifies with the given key.
QString check_launcher_signature(const QString& launcher, const VersionRecord& record,
                                 const QString& public_key) {
    if (public_key.isEmpty()) fail(QStringLiteral("not checked: no --public-key given"));
    verify_launcher_signature(read_whole(launcher), record.signature_launcher, public_key);
    return QStringLiteral("verifies with the given public key");
}

}  // namespace

std::vector<ServerCheck> check_server_tree(const QString& root, const QString& public_key,
                                           int threads) {
    Checks checks;
    Json document;
    VersionRecord record;
    if (!checks.run(QStringLiteral("version record"), [&] {
            document = read_json_object(root + '/' + server_layout::kRecord);
            record = read_version_record(document);
            return server_layout::kRecord;
        })) {
        return std::move(checks.done);
    }

    checks.run(QStringLiteral("versions"), [&] { return check_versions(document, record); });
    std::map<QString, QString> files = check_addresses(checks, root, record);
    if (files.count(QStringLiteral("url_telechargement"))) {
        checks.run(QStringLiteral("hash_sha256"), [&] {
            return check_patch_digest(files[QStringLiteral("url_telechargement")], record);
        });
    }
    if (files.count(QStringLiteral("url_jeu_de_base"))) {
        const QString archive = files[QStringLiteral("url_jeu_de_base")];
        checks.run(QStringLiteral("manifest"),
                   [&] { return check_manifest(root, archive, threads); });
    }
    if (files.count(QStringLiteral("url_launcher"))) {
        checks.run(QStringLiteral("signature_launcher"), [&] {
            return check_launcher_signature(files[QStringLiteral("url_launcher")], record,
                                            public_key);
        });
    }
    return std::move(checks.done);
}
