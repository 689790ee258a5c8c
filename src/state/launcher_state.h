#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "core/defaults.h"
#include "core/download_state.h"
#include "core/guarded.h"
#include "core/json_file.h"
#include "core/preference_keys.h"
#include "texts/text_dictionary.h"
#include "theme/theme_view.h"

// What one install fetches and records, fixed when it is booked: a check that runs meanwhile
// changes the next install's target, never this one's.
struct ExpectedDigest {
    QString digest;
    QString of;  // which archive, for the log ("du patch")
};
struct InstallTarget {
    std::optional<QString> address;
    std::optional<QString> version;
    // The record's SHA-256 of that archive (patch, base or rollback); none: not checked.
    std::optional<ExpectedDigest> digest;
};

// What the UI thread and the workers share, in one place. Each field is read and written whole
// (Guarded) or atomically; the maps are immutable values replaced whole, so a reader keeps the
// snapshot it took. The controller is one; the pipelines' tests make their own, with no window.
class LauncherState {
public:
    std::atomic<DownloadState> etat_telechargement{DownloadState::Idle};
    Guarded<std::shared_ptr<const Json>> config;
    Guarded<QString> lang_code{defaults::kLanguage};
    QString nom_jeu = defaults::kGameName;  // fixed once the settings are loaded
    Guarded<QString> version_locale{defaults::kNoVersion};
    Guarded<QString> dossier_jeu;
    Guarded<std::shared_ptr<const Json>> custom_texts;

    // What the last version record said (set by the update check).
    Guarded<std::optional<QString>> version_distante;
    Guarded<std::optional<QString>> hash_distant;
    Guarded<std::optional<QString>> hash_manifest;
    Guarded<std::optional<QString>> _url_base;
    Guarded<std::optional<QString>> _url_patch;
    Guarded<QString> version_rollback;
    Guarded<QString> url_rollback;
    // The full archives' digests, when the record gives them.
    Guarded<std::optional<QString>> hash_distant_base;
    Guarded<std::optional<QString>> hash_distant_rollback;

    // A self-update failed in this run: later checks go on with the game, the next start
    // tries again.
    std::atomic<bool> launcher_update_failed{false};

    // The player's download speed limit in MiB/s, 0 for none; read by a running download at
    // every piece.
    std::atomic<int> speed_limit{0};

    // The download target (set by the update check, the rollback and the game launch).
    Guarded<std::optional<QString>> url_telechargement_actuelle;
    Guarded<std::optional<QString>> version_cible;

    // The archive (address, version) installed last whose heal from the manifest has not ended
    // (paused, failed): the next install of that target heals without downloading it again.
    Guarded<std::optional<std::pair<QString, QString>>> heal_pending;

    // Snapshots of the text dictionary and the theme map.
    std::shared_ptr<const TextDictionary> t() const { return t_.get(); }
    void set_texts(std::shared_ptr<const TextDictionary> texts) { t_.set(std::move(texts)); }
    ThemeView theme() const { return ThemeView(theme_.get()); }
    std::shared_ptr<const Json> theme_map() const { return theme_.get(); }
    void set_theme_map(std::shared_ptr<const Json> map) { theme_.set(std::move(map)); }

    // A preference as the settings map holds it; its default before loading.
    QString preference(Preference preference) const;
    // For a preference with no field of its own (the remembered save): replaces the settings
    // map whole with it changed, so readers keep their snapshot. The UI thread alone calls it.
    void set_preference(Preference preference, const QString& value);
    // What the preferences file is to hold now: the game folder, the language and the
    // installed version from their fields, every other preference from the settings map.
    UserPreferences current_preferences() const;

    // The download target as it stands: what an install booked now would fetch and record.
    InstallTarget download_target() const;

    // The game executable in the game folder, when there is one.
    std::optional<QString> trouver_executable() const;

private:
    Guarded<std::shared_ptr<const Json>> theme_{std::make_shared<const Json>(Json::object())};
    Guarded<std::shared_ptr<const TextDictionary>> t_{std::make_shared<const TextDictionary>()};
};
