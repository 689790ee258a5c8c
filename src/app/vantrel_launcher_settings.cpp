// The settings operations of VantrelLauncher: loading, saving and the game folder.
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "app/vantrel_launcher.h"
#include "core/game_folder.h"
#include "core/logging.h"
#include "core/settings_store.h"

void VantrelLauncher::charger_configuration() {
    LoadedConfiguration loaded = load_layers(env_);
    if (loaded.last_mtime) {
        last_mtime = *loaded.last_mtime;
    }
    const Json& cfg = loaded.config;
    lang_code.set(preference_text(cfg, Preference::Language));
    nom_jeu = text_member(cfg, kGameNameKey, defaults::kGameName);
    version_locale.set(preference_text(cfg, Preference::VersionLocale));

    const QString folder =
        game_folder_rule(preference_text(cfg, Preference::InstallPath), env_.base_dir, nom_jeu,
                         QDir::toNativeSeparators(QDir::currentPath()));
    dossier_jeu.set(folder);
    vlog::info(QStringLiteral("Dossier du jeu cible: ") + folder);

    set_theme_map(std::make_shared<const Json>(cfg.value(kThemeKey, Json::object())));
    custom_texts.set(std::make_shared<const Json>(cfg.value(kCustomTextsKey, Json::object())));
    // An absent group reads every key at its default.
    const ThemeView view = theme();
    t_global = view.group("global").contents();
    t_fen = view.group("fenetre").contents();
    t_icones = view.group("icones").contents();
    config.set(std::make_shared<const Json>(std::move(loaded.config)));
    load_speed_limit();

    rafraichir_dictionnaire_textes();
}

void VantrelLauncher::sauver_config() {
    const UserPreferences written =
        write_preferences(env_.user_prefs_file, [this] { return current_preferences(); });
    vlog::debug(QStringLiteral("Configuration sauvegardée: v") +
                written[Preference::VersionLocale]);
}

void VantrelLauncher::ecrire_version_locale(const QString& version) {
    version_locale.set(version);
    sauver_config();
}

QString VantrelLauncher::raccourcir_chemin(const QString& path) { return shortened_path(path); }

QString VantrelLauncher::path_label_text() const {
    return t()->format("txt_folder", "Dossier : {}", raccourcir_chemin(dossier_jeu.get()));
}

void VantrelLauncher::choisir_dossier() {
    const QString title = QStringLiteral("Choisissez le dossier d'installation");
    const QString chosen = hooks_.choose_folder ? hooks_.choose_folder(this, title) : QString();
    if (chosen.isEmpty()) {
        return;
    }
    const QString folder = QDir::toNativeSeparators(
        QDir::cleanPath(QFileInfo(with_component(chosen, nom_jeu)).absoluteFilePath()));
    dossier_jeu.set(folder);
    sauver_config();
    lbl_path->setText(path_label_text());
    recheck_after_change();
}
