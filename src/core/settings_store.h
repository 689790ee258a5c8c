#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "core/environment.h"
#include "core/json_file.h"
#include "core/preference_keys.h"

// The settings map `config` as loaded from its three layers (built-in theme document,
// external theme document, user preferences), with the time of the external document when it
// exists. Every layer that fails is logged and skipped; loading always completes.
struct LoadedConfiguration {
    Json config;
    std::optional<double> last_mtime;
};
LoadedConfiguration load_layers(const LauncherEnvironment& env);

// The seven keys of `config` at their defaults: the preferences in their order, then the game
// name, `theme` and `custom_texts`.
Json default_config();

// Merges one theme document into `config` (shallow: a group, or a language, is replaced
// whole). Throws when the document's `theme` or `custom_texts` is present but not an object;
// the `theme` merge made before a bad `custom_texts` stays.
void merge_document(Json& config, const Json& document);

// Sets every preference of `config` from a preferences document, a member that is absent or
// not a text giving its default. Other members of the document are ignored.
void merge_preferences(Json& config, const Json& document);

// The exact bytes of the user preferences file: indent of 4, ASCII only (\u escapes, lower
// case, surrogate pairs), the platform's line endings, no final line ending.
QByteArray preferences_bytes(const UserPreferences& preferences);

// Writes the preferences file whole (beside it first, then renamed over it) and returns what
// it wrote. Writes are made one at a time, and `current_state` is read under the same lock, so
// that when saves from several threads coincide the last file written holds the latest state.
// Creates the data folder when missing. Throws on failure; the earlier file then stays whole.
UserPreferences write_preferences(const QString& path,
                                  const std::function<UserPreferences()>& current_state);
