#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/environment.h"
#include "core/json_file.h"

// The settings map `config` as loaded from its three layers (built-in theme document,
// external theme document, user preferences), with the time of the external document when it
// exists. Every layer that fails is logged and skipped; loading always completes.
struct ConfigurationChargee {
    Json config;
    std::optional<double> last_mtime;
};
ConfigurationChargee charger_couches(const LauncherEnvironment& env);

// The seven keys of `config`, in order, at their defaults.
Json config_par_defaut();

// Merges one theme document into `config` (shallow: a group, or a language, is replaced
// whole). Throws when the document's `theme` or `custom_texts` is present but not an object;
// the `theme` merge made before a bad `custom_texts` stays.
void fusionner_document(Json& config, const Json& document);

// The game folder rule: the folder that the stored install path designates, always ending
// with the component `nom_jeu`. Paths use the platform's separators.
QString regle_dossier_jeu(const QString& install_path, const QString& base_dir,
                          const QString& nom_jeu, const QString& current_dir);

// Joins `name` as a further component unless `folder` already ends with it (exact case).
QString avec_composant(const QString& folder, const QString& name);

// A path as the path label shows it: past 33 characters, "..." and its last 30.
QString chemin_raccourci(const QString& path);

// The game executable in `dossier`: Game.exe, then `nom_jeu`.exe, then the first "*.exe" the
// folder lists that is not an uninstaller. Never fails.
std::optional<QString> chercher_executable(const QString& dossier, const QString& nom_jeu);

// The exact bytes of the user preferences file.
QByteArray preferences_json(const QString& install_path, const QString& language,
                            const QString& version_locale, const QString& last_scene);

// Writes the preferences file whole: beside it first, then renamed over it, one write at a
// time in the process. Creates the data folder when missing. Throws on failure.
void ecrire_preferences(const QString& path, const QByteArray& bytes);
