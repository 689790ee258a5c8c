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
    const std::optional<QString>& url = target.address;
    if (!url || url->isEmpty()) {
        return target;
    }
    // Each archive against the digest the server gave for it.
    const auto given = [](const std::optional<QString>& digest) {
        return digest && !digest->isEmpty();
    };
    if (const auto patch = hash_distant.get(); given(patch) && url == _url_patch.get()) {
        target.digest = ExpectedDigest{*patch, QStringLiteral("du patch")};
    } else if (const auto base = hash_distant_base.get(); given(base) && url == _url_base.get()) {
        target.digest = ExpectedDigest{*base, QStringLiteral("du jeu de base")};
    } else if (const auto rollback = hash_distant_rollback.get();
               given(rollback) && *url == url_rollback.get()) {
        target.digest = ExpectedDigest{*rollback, QStringLiteral("de l'ancienne version")};
    }
    return target;
}
