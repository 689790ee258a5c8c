#include "update/extraction_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "core/logging.h"
#include "core/platform/long_path.h"

namespace {

// A link found at `folder` goes (never what it points to), then the folder with all it holds.
// An empty path is QDir's current folder: never removed.
void remove_folder(const QString& folder) {
    if (folder.isEmpty()) {
        return;
    }
    if (QFileInfo(folder).isSymLink()) {
        QFile::remove(folder);
    }
    QDir(folder).removeRecursively();
}

bool make_folder(const QString& folder) {
    remove_folder(folder);
    return QDir().mkpath(folder) && !QFileInfo(folder).isSymLink();
}

}  // namespace

QString ExtractionFolder::staging_for(const QString& game_folder) {
    if (game_folder.isEmpty()) {
        return {};
    }
    const QFileInfo game(QDir::cleanPath(QFileInfo(game_folder).absoluteFilePath()));
    const QString name = game.fileName();
    if (name.isEmpty()) {
        return {};  // a root: no folder beside it
    }
    return game.absolutePath() + QStringLiteral("/.") + name + QStringLiteral(".staging");
}

QString ExtractionFolder::make(const QString& game_folder) {
    remove();
    const QString staging = staging_for(game_folder);
    // The copy lists the folder's tree through std::filesystem.
    if (!staging.isEmpty() &&
        static_cast<std::size_t>(staging.size()) <= platform::longest_listed_folder() &&
        make_folder(staging)) {
        made_ = staging;
        return made_;
    }
    remove_folder(staging);
    vlog::warning(QStringLiteral("Extraction dans le dossier temporaire : pas de dossier de "
                                 "préparation à côté de %1")
                      .arg(game_folder));
    // The temporary folder may be shared with other users: this one is for this user alone.
    if (!make_folder(temporary_) ||
        !QFile::setPermissions(
            temporary_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        throw std::runtime_error(
            QStringLiteral("Impossible de créer %1").arg(temporary_).toStdString());
    }
    made_ = temporary_;
    return made_;
}

void ExtractionFolder::remove() {
    remove_folder(made_);
    made_.clear();
}

void ExtractionFolder::remove_staging(const QString& game_folder) {
    remove_folder(staging_for(game_folder));
}
