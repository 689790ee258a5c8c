#include "state/launcher_state.h"

#include "core/game_folder.h"

namespace {

QString text_of(const std::shared_ptr<const Json>& settings, Preference preference) {
    return settings ? preference_text(*settings, preference) : preference_key(preference).fallback;
}

}  // namespace

QString LauncherState::preference(Preference preference) const {
    return text_of(config.get(), preference);
}

void LauncherState::set_preference(Preference preference, const QString& value) {
    const std::shared_ptr<const Json> settings = config.get();
    Json updated = settings ? *settings : Json::object();
    updated[preference_key(preference).key] = value.toStdString();
    config.set(std::make_shared<const Json>(std::move(updated)));
}

UserPreferences LauncherState::current_preferences() const {
    const std::shared_ptr<const Json> settings = config.get();  // one snapshot for all of them
    UserPreferences preferences;
    for (std::size_t i = 0; i < kPreferenceKeys.size(); ++i) {
        preferences.values[i] = text_of(settings, static_cast<Preference>(i));
    }
    preferences[Preference::InstallPath] = dossier_jeu.get();
    preferences[Preference::Language] = lang_code.get();
    preferences[Preference::VersionLocale] = version_locale.get();
    return preferences;
}

std::optional<QString> LauncherState::trouver_executable() const {
    return find_executable(dossier_jeu.get(), nom_jeu);
}

InstallTarget LauncherState::download_target() const {
    InstallTarget target{url_telechargement_actuelle.get(), version_cible.get(), std::nullopt};
    // Only a patch is checked, and only against a digest the server gave.
    const std::optional<QString> digest = hash_distant.get();
    if (digest && !digest->isEmpty() && target.address && target.address == _url_patch.get()) {
        target.digest = digest;
    }
    return target;
}
