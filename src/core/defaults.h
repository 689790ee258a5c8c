#pragma once

#include <QString>

// The defaults that several layers share: the settings map, the preferences file, the
// controller and the update check all fall back to these.
namespace defaults {

inline const QString kLanguage = QStringLiteral("fr");
// The version recorded while no game is installed.
inline const QString kNoVersion = QStringLiteral("0.0.0");
inline const QString kGameName = QStringLiteral("Kalimor Brumelis");

}  // namespace defaults
