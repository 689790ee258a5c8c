#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <tuple>

#include "core/defaults.h"
#include "core/json_file.h"

// The members of the user preferences file, in the order the file lists them. Each is a key of
// the settings map `config` as well.
enum class Preference : std::size_t { InstallPath, Language, VersionLocale, LastScene };

struct PreferenceKey {
    const char* key;
    QString fallback;  // when the file, or the settings map, lacks the member
};

// One row per Preference, in its order. The defaults of the settings map, the loading of the
// file, its saving and the order of its members all read this table, so a new preference is a
// row here (and a name above) plus its use.
inline const std::array kPreferenceKeys{
    PreferenceKey{"install_path", QString()},
    PreferenceKey{"language", defaults::kLanguage},
    PreferenceKey{"version_locale", defaults::kNoVersion},
    PreferenceKey{"last_scene", QString()},
};

inline const PreferenceKey& preference_key(Preference preference) {
    return kPreferenceKeys.at(static_cast<std::size_t>(preference));
}

// The keys of the settings map that are no preferences: the game name, which no layer sets,
// and the two members merged from the theme documents.
inline constexpr const char* kGameNameKey = "nom_jeu";
inline constexpr const char* kThemeKey = "theme";
inline constexpr const char* kCustomTextsKey = "custom_texts";

// The text of `preference` in the settings map (or in a preferences document), its default
// when absent or not a text.
inline QString preference_text(const Json& config, Preference preference) {
    const PreferenceKey& row = preference_key(preference);
    return text_member(config, row.key, row.fallback);
}

// The members of the user preferences file, one text per row of kPreferenceKeys, in its order.
struct UserPreferences {
    std::array<QString, std::tuple_size_v<decltype(kPreferenceKeys)>> values;

    QString& operator[](Preference preference) {
        return values.at(static_cast<std::size_t>(preference));
    }
    const QString& operator[](Preference preference) const {
        return values.at(static_cast<std::size_t>(preference));
    }
};
