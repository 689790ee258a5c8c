#pragma once

#include <QString>

// The download state `etat_telechargement`, shared by the UI thread and the install worker
// through a std::atomic.
enum class EtatTelechargement { IDLE, DOWNLOADING, PAUSED, EXTRACTING };

inline QString nom_etat(EtatTelechargement etat) {
    switch (etat) {
        case EtatTelechargement::DOWNLOADING: return QStringLiteral("DOWNLOADING");
        case EtatTelechargement::PAUSED: return QStringLiteral("PAUSED");
        case EtatTelechargement::EXTRACTING: return QStringLiteral("EXTRACTING");
        case EtatTelechargement::IDLE: break;
    }
    return QStringLiteral("IDLE");
}
