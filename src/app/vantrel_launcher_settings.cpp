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
    lang_code.set(text_member(cfg, "language", defaults::kLanguage));
    nom_jeu = text_member(cfg, "nom_jeu", defaults::kGameName);
    version_locale.set(text_member(cfg, "version_locale", defaults::kNoVersion));

    const QString folder = game_folder_rule(text_member(cfg, "install_path", {}), env_.base_dir,
                                            nom_jeu, QDir::toNativeSeparators(QDir::currentPath()));
    dossier_jeu.set(folder);
    vlog::info(QStringLiteral("Dossier du jeu cible: ") + folder);

    set_theme_map(std::make_shared<const Json>(cfg.value("theme", Json::object())));
    custom_texts.set(std::make_shared<const Json>(cfg.value("custom_texts", Json::object())));
    // An absent group reads every key at its default.
    const ThemeView view = theme();
    t_global = view.group("global").contents();
    t_fen = view.group("fenetre").contents();
    t_icones = view.group("icones").contents();
    config.set(std::make_shared<const Json>(std::move(loaded.config)));

    rafraichir_dictionnaire_textes();
}

void VantrelLauncher::sauver_config() {
    const UserPreferences written = write_preferences(env_.user_prefs_file, [this] {
        const std::shared_ptr<const Json> cfg = config.get();
        return UserPreferences{dossier_jeu.get(), lang_code.get(), version_locale.get(),
                               cfg ? text_member(*cfg, "last_scene", {}) : QString()};
    });
    vlog::debug(QStringLiteral("Configuration sauvegardée: v") + written.version_locale);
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
