#include "publish/server_check.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <map>
#include <optional>
#include <stdexcept>

#include "core/json_file.h"
#include "publish/install_replay.h"
#include "publish/record_signing.h"
#include "publish/release_digests.h"
#include "publish/release_publish.h"
#include "publish/server_files.h"
#include "publish/server_layout.h"
#include "update/archive_extract.h"
#include "update/ed25519_signature.h"
#include "update/file_digest.h"
#include "update/launcher_signature.h"
#include "update/launcher_update_run.h"
#include "update/manifest.h"
#include "update/manifest_path.h"
#include "update/record_trust.h"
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
    const Manifest members = read_manifest(read_whole(root + '/' + server_layout::kManifest));
    std::map<QString, QString> installed = installed_digests(base_archive, threads);
    const std::size_t files = installed.size();
    QStringList refused;
    QStringList absent;
    QStringList differing;
    for (const ManifestMember& member : members) {
        const QString name = QString::fromUtf8(member.name);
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
        if (!member.digest || QString::fromStdString(member.digest.hex()) != it->second) {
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

// The names of `wanted` (name -> digest) that `found` lacks, and those it has with another
// digest.
struct Mismatch {
    QStringList absent;
    QStringList differing;
};
Mismatch mismatch(const std::map<QString, QString>& wanted,
                  const std::map<QString, QString>& found) {
    Mismatch result;
    for (const auto& [name, digest] : wanted) {
        const auto it = found.find(name);
        if (it == found.end()) {
            result.absent << name;
        } else if (it->second != digest) {
            result.differing << name;
        }
    }
    return result;
}

// The version a patch archive's name says it updates from, as the publisher names patches
// ("kalimor_1.0.0_vers_1.0.1.zip"); empty for another name.
QString updated_from(const QString& patch, const QString& version) {
    const QString pattern =
        QFileInfo(server_layout::patch_archive(QStringLiteral("|"), version)).fileName();
    const QString head = pattern.left(pattern.indexOf(QLatin1Char('|')));
    const QString tail = pattern.mid(pattern.indexOf(QLatin1Char('|')) + 1);
    const QString name = QFileInfo(patch).fileName();
    if (!name.startsWith(head) || !name.endsWith(tail) ||
        name.size() <= head.size() + tail.size()) {
        return {};
    }
    return name.mid(head.size(), name.size() - head.size() - tail.size());
}

// Throws unless the patch brings a player to the manifest: every file it carries is listed
// with its digest, and when the full archive of the version it updates from is served beside
// it, installing that archive then the patch gives every file of the manifest. Tells what a
// heal fetches for a player on another version: the base archive's entries the patch lacks.
QString check_patch(const QString& root, const QString& patch, const QString& version,
                    const std::vector<ServedEntry>* base_entries, int threads) {
    std::map<QString, QString> listed;
    for (const ManifestMember& member :
         read_manifest(read_whole(root + '/' + server_layout::kManifest))) {
        listed.emplace(QString::fromUtf8(member.name), QString::fromStdString(member.digest.hex()));
    }
    const std::map<QString, QString> carried = installed_digests(patch, threads);
    const Mismatch carried_wrong = mismatch(carried, listed);
    QStringList problems;
    if (!carried_wrong.absent.isEmpty()) {
        problems << QStringLiteral("carries files not listed: ") + some(carried_wrong.absent);
    }
    if (!carried_wrong.differing.isEmpty()) {
        problems << QStringLiteral("carries files whose digest differs from the manifest's: ") +
                        some(carried_wrong.differing);
    }
    if (!problems.isEmpty()) fail(problems.join(QStringLiteral("; ")));

    QString heal;
    if (base_entries) {
        const QString top = dropped_top_folder(*base_entries);
        std::map<QString, qint64> compressed;
        for (const ServedEntry& entry : *base_entries) {
            QString name = entry.name;
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            compressed.emplace(name.mid(top.size()), entry.compressed);
        }
        qint64 bytes = 0;
        qsizetype files = 0;
        for (const auto& [name, digest] : listed) {
            if (carried.count(name) == 0) {
                ++files;
                const auto it = compressed.find(name);
                bytes += it == compressed.end() ? 0 : it->second;
            }
        }
        heal = QStringLiteral(
                   "; a player on another version heals the other %1 files, %2 bytes "
                   "of the base archive")
                   .arg(files)
                   .arg(bytes);
    }
    const QString carries = QStringLiteral("carries %1 of the %2 files of the manifest")
                                .arg(carried.size())
                                .arg(listed.size());
    const QString from = updated_from(patch, version);
    const QString previous = from.isEmpty()
                                 ? QString()
                                 : QFileInfo(patch).path() + '/' +
                                       QFileInfo(server_layout::base_archive(from)).fileName();
    if (previous.isEmpty() || !QFileInfo(previous).isFile()) {
        if (carried.empty()) {
            fail(QStringLiteral("holds no file: it updates no player to %1").arg(version));
        }
        return carries +
               QStringLiteral(
                   " (no full archive of the version it updates from is "
                   "served)") +
               heal;
    }
    QTemporaryDir work;
    if (!work.isValid()) fail(QStringLiteral("no temporary folder for the install"));
    const QString game = work.filePath(QStringLiteral("game"));
    replay_install(previous, work.filePath(QStringLiteral("previous")), game);
    replay_install(patch, work.filePath(QStringLiteral("patch")), game);
    const Mismatch updated = mismatch(listed, folder_digests(game, threads));
    if (!updated.absent.isEmpty()) problems << QStringLiteral("missing: ") + some(updated.absent);
    if (!updated.differing.isEmpty()) {
        problems << QStringLiteral("digest differs: ") + some(updated.differing);
    }
    if (!problems.isEmpty()) {
        fail(QStringLiteral("%1's full archive then the patch do not give the manifest: %2")
                 .arg(from, problems.join(QStringLiteral("; "))));
    }
    return carries +
           QStringLiteral("; %1's full archive then the patch give all of them").arg(from) + heal;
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

// The record's signature, serial and expiry, as a build with `public_key` checks them; a tree
// without a signature and a verify without a key check none of them.
void check_record_trust(Checks& checks, const QString& root, const VersionRecord& record,
                        const QString& public_key) {
    const QString signature_path = root + '/' + record_signature_name();
    if (public_key.isEmpty()) {
        if (QFileInfo::exists(signature_path)) {
            checks.run(record_signature_name(), []() -> QString {
                fail(QStringLiteral("not checked: no --public-key given"));
            });
        }
        return;
    }
    checks.run(record_signature_name(), [&] {
        if (!QFileInfo::exists(signature_path)) fail(QStringLiteral("absent"));
        switch (verify_ed25519(read_whole(root + '/' + server_layout::kRecord),
                               QString::fromLatin1(read_whole(signature_path).trimmed()),
                               public_key)) {
            case SignatureVerdict::Valid: break;
            case SignatureVerdict::UnreadableKey:
                fail(QStringLiteral("--public-key is not 32 bytes of standard base64"));
            case SignatureVerdict::UnreadableSignature:
                fail(QStringLiteral("not 64 bytes of standard base64"));
            case SignatureVerdict::Invalid:
                fail(QStringLiteral(
                    "does not verify: the record changed since it was signed, or another key "
                    "signed it"));
        }
        return QStringLiteral("the record's signature verifies with the given public key");
    });
    checks.run(QStringLiteral("serial"), [&] {
        if (!record.serial.is_number_integer() || record.serial.get<qint64>() < 1) {
            fail(QStringLiteral("absent or not a whole number from 1"));
        }
        return QStringLiteral("%1 (a launcher refuses any lower one after it)")
            .arg(record.serial.get<qint64>());
    });
    checks.run(QStringLiteral("expires"), [&] {
        const std::optional<QDateTime> expires =
            record.expires ? read_rfc3339(*record.expires) : std::nullopt;
        if (!expires) fail(QStringLiteral("absent or not an RFC 3339 time"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (*expires < now) {
            fail(QStringLiteral("%1 is past: launchers refuse the record; run resign")
                     .arg(rfc3339_utc(*expires)));
        }
        return QStringLiteral("%1, in %2 days (resign before)")
            .arg(rfc3339_utc(*expires))
            .arg(now.daysTo(*expires));
    });
}

// The record's versions: dotted decimals, and the rollback older than the release.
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

// The files the record's addresses name, for the addresses that passed their check.
struct Served {
    std::map<QString, QString> files;                     // member -> file
    std::map<QString, std::vector<ServedEntry>> entries;  // member -> its archive's entries
    std::optional<QString> base;                          // the base address they share

    const QString* file(const QString& member) const {
        const auto it = files.find(member);
        return it == files.end() ? nullptr : &it->second;
    }
};

// One address names a file below the root, from the same base as the others, and that file
// reads whole as an archive, or is large enough for a launcher.
QString check_address(const QString& root, const QString& name, const QString& address,
                      Served& served, int threads) {
    const std::optional<Resolved> resolved = resolve(root, address);
    if (!resolved) fail("names no file below the root: \"" + address + '"');
    if (served.base && *served.base != resolved->base) {
        fail(
            QStringLiteral("served from %1, the others from %2").arg(resolved->base, *served.base));
    }
    served.base = resolved->base;
    QString detail = QDir(root).relativeFilePath(resolved->file);
    if (name != QStringLiteral("url_launcher")) {
        served.entries[name] = read_every_entry(resolved->file, threads);
        detail += QStringLiteral(", a ZIP of %1 entries, each read whole")
                      .arg(served.entries[name].size());
    } else if (QFileInfo(resolved->file).size() < LauncherUpdateRun::kSizeFloor) {
        fail(detail + QStringLiteral(": under %1 bytes, which the launcher refuses")
                          .arg(LauncherUpdateRun::kSizeFloor));
    }
    served.files[name] = resolved->file;
    return detail;
}

Served check_addresses(Checks& checks, const QString& root, const VersionRecord& record,
                       int threads) {
    const std::pair<const char*, QString> addresses[] = {
        {"url_jeu_de_base", record.url_jeu_de_base.value_or(QString())},
        {"url_telechargement", record.url_telechargement.value_or(QString())},
        {"url_rollback", record.url_rollback},
        {"url_launcher", record.url_launcher},
    };
    Served served;
    for (const auto& member : addresses) {
        const QString name = QString::fromUtf8(member.first);
        const QString& address = member.second;  // not a binding: the lambda below takes it
        if (address.isEmpty() && name != QStringLiteral("url_jeu_de_base") &&
            name != QStringLiteral("url_telechargement")) {
            continue;  // optional, and absent
        }
        checks.run(name, [&] { return check_address(root, name, address, served, threads); });
    }
    return served;
}

QString check_patch_digest(const QString& patch, const VersionRecord& record) {
    const QString digest = sha256_file(patch);
    if (!record.hash_sha256) fail(QStringLiteral("absent"));
    if (*record.hash_sha256 != digest) {
        fail("the patch archive's digest is " + digest + ", the record says " +
             *record.hash_sha256);
    }
    return QStringLiteral("the patch archive's digest");
}

QString check_hash_manifest(const QString& root, const Json& document) {
    if (!document.contains(kHashManifest)) {
        return QStringLiteral("absent: the launcher takes the manifest unchecked");
    }
    const QString digest = sha256_of(read_whole(root + '/' + server_layout::kManifest));
    const QString given = json_text(document[kHashManifest]);
    if (given != digest) {
        fail("manifest.json's digest is " + digest + ", the record says " + given);
    }
    return QStringLiteral("manifest.json's digest");
}

// The full archives' digests: needed where a key makes the record trusted on its own.
void check_archive_digests(Checks& checks, const Json& document, const Served& served,
                           const QString& public_key) {
    const std::pair<const char*, const char*> full_archives[] = {
        {"hash_sha256_base", "url_jeu_de_base"}, {"hash_sha256_rollback", "url_rollback"}};
    for (const auto& archive : full_archives) {
        const char* const member = archive.first;  // not bindings: the lambda below takes them
        const char* const address = archive.second;
        const QString* file = served.file(QString::fromUtf8(address));
        if (!file) {
            continue;
        }
        checks.run(QString::fromUtf8(member), [&] {
            const auto given = document.find(member);
            if (given == document.end()) {
                if (!public_key.isEmpty()) fail(QStringLiteral("absent from a signed record"));
                return QStringLiteral("absent: the launcher installs that archive unchecked");
            }
            const QString digest = sha256_file(*file);
            if (json_text(*given) != digest) {
                fail(QStringLiteral("%1's digest is %2, the record says %3")
                         .arg(QString::fromUtf8(address), digest, json_text(*given)));
            }
            return QStringLiteral("%1's digest").arg(QString::fromUtf8(address));
        });
    }
}

QString check_served_patch(const QString& root, const Served& served, const QString& version,
                           int threads) {
    const QString* base = served.file(QStringLiteral("url_jeu_de_base"));
    const QString& patch = *served.file(QStringLiteral("url_telechargement"));
    if (base && *base == patch) {
        return QStringLiteral("the base archive itself, which the manifest check covers");
    }
    const auto base_entries = served.entries.find(QStringLiteral("url_jeu_de_base"));
    return check_patch(root, patch, version,
                       base_entries == served.entries.end() ? nullptr : &base_entries->second,
                       threads);
}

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
    const Served served = check_addresses(checks, root, record, threads);
    const QString* base = served.file(QStringLiteral("url_jeu_de_base"));
    const QString* patch = served.file(QStringLiteral("url_telechargement"));
    const QString* launcher = served.file(QStringLiteral("url_launcher"));
    if (patch) {
        checks.run(QStringLiteral("hash_sha256"),
                   [&] { return check_patch_digest(*patch, record); });
    }
    checks.run(QString::fromUtf8(kHashManifest),
               [&] { return check_hash_manifest(root, document); });
    check_archive_digests(checks, document, served, public_key);
    check_record_trust(checks, root, record, public_key);
    if (base) {
        checks.run(QStringLiteral("manifest"),
                   [&] { return check_manifest(root, *base, threads); });
    }
    if (patch) {
        checks.run(QStringLiteral("patch"),
                   [&] { return check_served_patch(root, served, record.version, threads); });
    }
    if (launcher) {
        checks.run(QStringLiteral("signature_launcher"),
                   [&] { return check_launcher_signature(*launcher, record, public_key); });
    }
    return std::move(checks.done);
}
