#pragma once

#include <QString>
#include <optional>

// The game folder rules: where the game lives, how its path is shown, and which file in it is
// the game executable.

// The game folder that the stored install path designates, always ending with the component
// `nom_jeu`: an empty path, or one equal to the current working folder (exact text), gives
// `base_dir` joined with `nom_jeu`. Paths use the platform's separators.
QString game_folder_rule(const QString& install_path, const QString& base_dir,
                         const QString& nom_jeu, const QString& current_dir);

// Joins `name` as a further component unless the last component of `folder` (the text after
// its last "/" or "\") already is `name`, compared exactly.
QString with_component(const QString& folder, const QString& name);

// A path as the path label shows it: past 33 characters, "..." and its last 30.
QString shortened_path(const QString& path);

// The game executable in `folder_path`: NOM_EXECUTABLE, then `nom_jeu`.exe, then the first
// "*.exe" the folder lists, in the file system's order, that is not an uninstaller. Does not
// descend into sub-folders. Never fails: every failure gives no result.
std::optional<QString> find_executable(const QString& folder_path, const QString& nom_jeu);
