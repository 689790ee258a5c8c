#include "core/game_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

#include "core/environment.h"

namespace {
qsizetype last_separator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// `name` as a further component of `folder`; a folder that ends with a separator (a drive
// root such as "E:\") takes no second one.
QString join_component(const QString& folder, const QString& name) {
    const bool ends_with_separator =
        !folder.isEmpty() && last_separator(folder) == folder.size() - 1;
    return ends_with_separator ? folder + name : folder + QDir::separator() + name;
}
}  // namespace

QString with_component(const QString& folder, const QString& name) {
    return folder.mid(last_separator(folder) + 1) == name ? folder : join_component(folder, name);
}

QString game_folder_rule(const QString& install_path, const QString& base_dir,
                         const QString& nom_jeu, const QString& current_dir) {
    const QString folder = install_path.isEmpty() || install_path == current_dir
                               ? join_component(QDir::toNativeSeparators(base_dir), nom_jeu)
                               : install_path;
    return with_component(folder, nom_jeu);
}

QString shortened_path(const QString& path) {
    // Counted in characters, not UTF-16 units.
    const QList<uint> characters = path.toUcs4();
    if (characters.size() <= 33) {
        return path;
    }
    const QList<uint> tail = characters.mid(characters.size() - 30);
    return QStringLiteral("...") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size());
}

std::optional<QString> find_executable(const QString& folder_path, const QString& nom_jeu) {
    const QDir folder(folder_path);
    if (!folder.exists()) {
        return std::nullopt;
    }
    for (const QString& name : {NOM_EXECUTABLE, nom_jeu + QStringLiteral(".exe")}) {
        const QFileInfo candidate(folder.filePath(name));
        if (candidate.isFile()) {
            return QDir::toNativeSeparators(candidate.filePath());
        }
    }
    // The file system's own order; a folder that cannot be listed yields nothing.
    QDirIterator entries(folder_path, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString lower = entry.fileName().toLower();
        if (entry.isFile() && lower.endsWith(QStringLiteral(".exe")) &&
            !lower.contains(QStringLiteral("unins"))) {
            return QDir::toNativeSeparators(entry.filePath());
        }
    }
    return std::nullopt;
}
