#include "update/manifest_path.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "update/windows_names.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(std::string_view name, const char* why) {
    throw std::runtime_error("nom refusé dans le manifeste (" + std::string(why) +
                             ") : " + std::string(name));
}

// Folders kept open by a look: descriptors on POSIX, a few a game.
constexpr std::size_t kKeptFolders = 256;

fs::path native(const QString& path) { return fs::path(path.toStdU16String()); }

// Why Windows cannot name `part` (UTF-8): an ASCII part, the common case, is widened on the
// stack, any other decoded.
WindowsNameFault windows_fault(std::string_view part) {
    std::array<char16_t, 256> wide{};
    if (part.size() <= wide.size() &&
        std::all_of(part.begin(), part.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::copy(part.begin(), part.end(), wide.begin());
        return windows_name_fault(QStringView(wide.data(), static_cast<qsizetype>(part.size())));
    }
    return windows_name_fault(QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size())));
}

}  // namespace

void split_member_name(std::string_view name, std::vector<std::string_view>& parts) {
    parts.clear();
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        const std::string_view part = name.substr(start, end - start);
        start = end + 1;
        if (!part.empty() && part != ".") parts.push_back(part);
    }
}

void member_name_parts(std::string_view name, std::vector<std::string_view>& parts) {
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) {
        refuse(name, "chemin absolu");
    }
    split_member_name(name, parts);
    for (const std::string_view part : parts) {
        // Windows drops a part's trailing dots and blanks: "...", ". ." are ".." there.
        if (part.find_last_not_of(". ") == std::string_view::npos) {
            refuse(name, "remonte hors du dossier du jeu");
        }
        switch (windows_fault(part)) {
            case WindowsNameFault::None: break;
            case WindowsNameFault::Device: refuse(name, "périphérique");
            case WindowsNameFault::ReservedCharacter:
                refuse(name, "caractère interdit par Windows, lecteur ou flux");
            case WindowsNameFault::ControlCharacter: refuse(name, "caractère de contrôle");
            case WindowsNameFault::TrailingDotOrBlank:
                refuse(name, "point ou blanc final, que Windows retire");
        }
    }
}

QStringList member_parts(std::string_view name) {
    std::vector<std::string_view> views;
    member_name_parts(name, views);
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(views.size()));
    for (const std::string_view part : views) {
        parts << QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
    }
    return parts;
}

GameFolderLook::GameFolderLook(QString game_folder)
    : folder_(std::move(game_folder)), root_(native(folder_), root_error_) {}

MemberEntry GameFolderLook::look(const QStringList& parts) {
    // Views of one name, as member_name_parts gives them.
    const std::string name = parts.join(QLatin1Char('/')).toStdString();
    std::vector<std::string_view> views;
    member_name_parts(name, views);
    FolderWalk walk;
    MemberEntry entry = look(views, walk);
    entry.path = path_of(views, views.size());
    return entry;
}

MemberEntry GameFolderLook::look(const std::vector<std::string_view>& parts, FolderWalk& walk) {
    MemberEntry entry;
    if (parts.empty()) {
        entry.kind = MemberEntry::Kind::Refused;
        entry.reason = QStringLiteral("%1 est un dossier").arg(folder_);
        return entry;
    }
    const platform::OpenFolder* folder = folder_of(parts, entry, walk);
    if (folder == nullptr) return entry;
    std::error_code error;
    std::int64_t size = 0;
    const fs::file_type type = folder->status(parts.back(), size, error);
    judge(type, error, size, parts, parts.size(), entry);
    return entry;
}

const platform::OpenFolder* GameFolderLook::folder_of(const std::vector<std::string_view>& parts,
                                                      MemberEntry& entry, FolderWalk& walk) {
    if (root_error_) {  // no game folder, or a file in its place: nothing at the member's path
        const bool nothing = root_error_ == std::errc::no_such_file_or_directory ||
                             root_error_ == std::errc::not_a_directory;
        judge(nothing ? fs::file_type::not_found : fs::file_type::none, root_error_, 0, parts, 0,
              entry);
        return nullptr;
    }
    const std::size_t folders = parts.empty() ? 0 : parts.size() - 1;
    // The key of the folder of the first `count` parts: the name's text up to its part.
    const auto key = [&parts](std::size_t count) {
        const std::string_view& part = parts[count - 1];
        return std::string_view(
            parts.front().data(),
            static_cast<std::size_t>(part.data() + part.size() - parts.front().data()));
    };
    if (folders > 0) {
        const auto known = walk.kept.find(key(folders));
        if (known != walk.kept.end()) return known->second;
    }
    const platform::OpenFolder* parent = &root_;
    std::size_t entered = 0;
    {
        std::shared_lock lock(mutex_);
        for (std::size_t count = folders; count > 0 && entered == 0; --count) {
            const auto found = kept_.find(key(count));
            if (found != kept_.end()) {
                parent = &found->second;
                entered = count;
                if (count == folders) walk.kept.emplace(found->first, parent);
            }
        }
    }
    for (std::size_t i = entered; i < folders; ++i) {
        fs::file_type type = fs::file_type::none;
        std::error_code error;
        platform::OpenFolder folder(*parent, parts[i], type, error);
        if (error) {
            judge(type, error, 0, parts, i + 1, entry);
            return nullptr;
        }
        std::unique_lock lock(mutex_);
        if (kept_.size() < kKeptFolders) {  // another thread's, when it came first
            const auto kept = kept_.emplace(std::string(key(i + 1)), std::move(folder)).first;
            parent = &kept->second;
            if (i + 1 == folders) walk.kept.emplace(kept->first, parent);
            continue;
        }
        lock.unlock();
        walk.spare = std::move(folder);  // its parent, if the spare, is no longer needed
        parent = &*walk.spare;
    }
    return parent;
}

QString GameFolderLook::path_of(const std::vector<std::string_view>& parts,
                                std::size_t count) const {
    QString path = folder_;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        path += QLatin1Char('/') +
                QString::fromUtf8(parts[i].data(), static_cast<qsizetype>(parts[i].size()));
    }
    return path;
}

void GameFolderLook::judge(fs::file_type type, const std::error_code& error, qint64 size,
                           const std::vector<std::string_view>& parts, std::size_t count,
                           MemberEntry& entry) const {
    const bool last = count == parts.size();
    switch (type) {
        // Nothing there, or a file where a folder should be (ENOENT, ENOTDIR): missing.
        case fs::file_type::not_found: entry.kind = MemberEntry::Kind::Missing; return;
        case fs::file_type::none:
            entry.kind = MemberEntry::Kind::Refused;
            entry.reason = QStringLiteral("%1 : %2").arg(
                path_of(parts, count), QString::fromLocal8Bit(error.message().c_str()));
            return;
        case fs::file_type::directory:
            entry.kind = MemberEntry::Kind::NotAFile;
            entry.reason = QStringLiteral("%1 est un dossier").arg(path_of(parts, count));
            return;
        case fs::file_type::regular:
            if (!last) {  // a file where a folder should be: nothing at the path
                entry.kind = MemberEntry::Kind::Missing;
                return;
            }
            entry.kind = MemberEntry::Kind::File;
            entry.size = size;
            return;
        case fs::file_type::symlink:
            entry.kind = MemberEntry::Kind::NotAFile;
            entry.reason = QStringLiteral("%1 est un lien symbolique").arg(path_of(parts, count));
            return;
        default:
            entry.kind = MemberEntry::Kind::NotAFile;
            entry.reason =
                QStringLiteral("%1 n'est pas un fichier ordinaire").arg(path_of(parts, count));
            return;
    }
}
