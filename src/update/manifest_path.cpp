#include "update/manifest_path.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "update/platform/entry_status.h"
#include "update/windows_names.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(std::string_view name, const char* why) {
    throw std::runtime_error("nom refusé dans le manifeste (" + std::string(why) +
                             ") : " + std::string(name));
}

fs::path native(const QString& path) { return fs::path(path.toStdU16String()); }

}  // namespace

QStringList member_parts(std::string_view name) {
    const QString text = QString::fromUtf8(name);
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('\\'))) {
        refuse(name, "chemin absolu");
    }
    QString separated = text;
    separated.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : separated.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        // Windows drops a part's trailing dots and blanks: "...", ". ." are ".." there.
        qsizetype kept = part.size();
        while (kept > 0 &&
               (part[kept - 1] == QLatin1Char('.') || part[kept - 1] == QLatin1Char(' '))) {
            --kept;
        }
        if (kept == 0) refuse(name, "remonte hors du dossier du jeu");
        switch (windows_name_fault(part)) {
            case WindowsNameFault::None: break;
            case WindowsNameFault::Device: refuse(name, "périphérique");
            case WindowsNameFault::ReservedCharacter:
                refuse(name, "caractère interdit par Windows, lecteur ou flux");
            case WindowsNameFault::ControlCharacter: refuse(name, "caractère de contrôle");
            case WindowsNameFault::TrailingDotOrBlank:
                refuse(name, "point ou blanc final, que Windows retire");
        }
        parts << part;
    }
    return parts;
}

GameFolderLook::GameFolderLook(QString game_folder) : folder_(std::move(game_folder)) {}

MemberEntry GameFolderLook::look(const QStringList& parts) {
    MemberEntry entry;
    entry.path = folder_;
    if (parts.isEmpty()) {
        entry.kind = MemberEntry::Kind::Refused;
        entry.reason = QStringLiteral("%1 est un dossier").arg(folder_);
        return entry;
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        entry.path += QLatin1Char('/') + parts[i];
        const bool last = i + 1 == parts.size();
        if (!last && folders_seen_.count(entry.path.toStdU16String()) != 0) continue;
        std::error_code error;
        std::int64_t size = 0;
        const fs::file_type type = platform::entry_status(native(entry.path), size, error);
        // Nothing there, or a file where a folder should be (ENOENT, ENOTDIR): missing.
        if (type == fs::file_type::not_found) {
            entry.kind = MemberEntry::Kind::Missing;
            return entry;
        }
        if (error) {
            entry.kind = MemberEntry::Kind::Refused;
            entry.reason = QStringLiteral("%1 : %2").arg(
                entry.path, QString::fromLocal8Bit(error.message().c_str()));
            return entry;
        }
        switch (type) {
            case fs::file_type::directory:
                if (!last) {
                    folders_seen_.insert(entry.path.toStdU16String());
                    continue;
                }
                entry.kind = MemberEntry::Kind::NotAFile;
                entry.reason = QStringLiteral("%1 est un dossier").arg(entry.path);
                return entry;
            case fs::file_type::regular:
                if (!last) {  // a file where a folder should be: nothing at the path
                    entry.kind = MemberEntry::Kind::Missing;
                    return entry;
                }
                entry.kind = MemberEntry::Kind::File;
                entry.size = size;
                return entry;
            case fs::file_type::symlink:
                entry.kind = MemberEntry::Kind::NotAFile;
                entry.reason = QStringLiteral("%1 est un lien symbolique").arg(entry.path);
                return entry;
            default:
                entry.kind = MemberEntry::Kind::NotAFile;
                entry.reason = QStringLiteral("%1 n'est pas un fichier ordinaire").arg(entry.path);
                return entry;
        }
    }
    return entry;  // not reached: the last part always returns
}
