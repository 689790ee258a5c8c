#pragma once

#include <QString>

// Where a published release lies below the server's root folder, which is served at the
// update server's base address.
namespace server_layout {

inline const QString kRecord = QStringLiteral("maj/version.json");
inline const QString kManifest = QStringLiteral("maj/manifest.json");

inline QString base_archive(const QString& version) {
    return QStringLiteral("jeu/kalimor_%1_complet.zip").arg(version);
}
inline QString patch_archive(const QString& from, const QString& to) {
    return QStringLiteral("jeu/kalimor_%1_vers_%2.zip").arg(from, to);
}
inline QString launcher(const QString& version) {
    return QStringLiteral("launcher/VantrelLauncher_%1.exe").arg(version);
}

// The one folder every archive holds the game in: an install copies what it holds whatever the
// release's top level looks like (an archive whose top level is one folder loses that folder).
inline const QByteArray kTopFolder = QByteArrayLiteral("Kalimor Brumelis/");

}  // namespace server_layout
