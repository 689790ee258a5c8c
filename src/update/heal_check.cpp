#include "update/heal_check.h"

#include <QDirIterator>
#include <algorithm>
#include <string>
#include <utility>

#include "update/copy_tree.h"
#include "update/game_files_check.h"
#include "update/manifest_path.h"

namespace {

bool in_save_folder(const QStringList& parts) {
    for (const QString& part : parts) {
        if (is_save_name(part)) return true;
    }
    return false;
}

}  // namespace

std::string member_key(std::string_view name) {
    return member_parts(name).join(QLatin1Char('/')).toStdString();
}

std::unordered_set<std::string> files_below(const QString& source) {
    std::unordered_set<std::string> files;
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = it.next().mid(source.size() + 1);
        if (!in_save_folder(relative.split(QLatin1Char('/')))) files.insert(relative.toStdString());
    }
    return files;
}

HealCheck check_for_heal(const QString& game_folder, const std::vector<ManifestMember>& members,
                         const GameIndex& known, const std::unordered_set<std::string>& written,
                         const std::function<void(qint64 done, qint64 total)>& progress) {
    HealCheck check;
    struct ToRead {
        size_t place;
        std::string key;
        GameIndex::Stamp stamp;
    };
    std::vector<ToRead> to_read;
    std::vector<ManifestMember> read_members;
    qint64 total = 0;
    GameFolderLook look(game_folder);
    for (size_t i = 0; i < members.size(); ++i) {
        const ManifestMember& member = members[i];
        const QStringList parts = member_parts(member.name);
        if (parts.isEmpty())
            throw std::runtime_error("nom refusé dans le manifeste : " + std::string(member.name));
        if (in_save_folder(parts)) continue;
        const std::string key = parts.join(QLatin1Char('/')).toStdString();
        const MemberEntry entry = look.look(parts);
        const std::optional<GameIndex::Stamp> stamp =
            entry.kind == MemberEntry::Kind::File ? GameIndex::stamp_of(entry.path) : std::nullopt;
        if (!stamp) {
            check.damaged.push_back(i);
            continue;
        }
        if (member.digest && written.count(key) == 0) {
            std::string digest = member.digest.hex();
            if (known.knows(key, *stamp, digest)) {
                check.index.set(key, {*stamp, std::move(digest)});
                continue;
            }
        }
        to_read.push_back({i, key, *stamp});
        read_members.push_back(member);
        total += stamp->size;
    }

    // check_game_files stops at the first damage: examined again from just after it.
    size_t from = 0;
    qint64 done_before = 0;
    while (from < read_members.size()) {
        const std::vector<ManifestMember> rest(
            read_members.begin() + static_cast<std::ptrdiff_t>(from), read_members.end());
        const GameFilesVerdict verdict =
            check_game_files(game_folder, rest, [&](qint64 done, qint64) {
                if (progress) progress(done_before + done, total);
            });
        done_before += verdict.bytes_read;
        const size_t intact = verdict.kind == GameFilesVerdict::Kind::Intact
                                  ? rest.size()
                                  : static_cast<size_t>(verdict.position);
        for (size_t k = 0; k < intact; ++k) {
            const ToRead& file = to_read[from + k];
            check.index.set(file.key, {file.stamp, members[file.place].digest.hex()});
        }
        if (intact == rest.size()) break;
        check.damaged.push_back(to_read[from + intact].place);
        from += intact + 1;
    }
    std::sort(check.damaged.begin(), check.damaged.end());
    return check;
}
