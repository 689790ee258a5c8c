// The settings operations of VantrelLauncher: loading, saving, the game folder and the
// executable search.
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "core/game_folder.h"
#include "core/logging.h"
#include "core/settings_store.h"
#include "core/vantrel_launcher.h"

namespace {
Json group_or(const Json& theme, const char* name, Json fallback) {
    const auto it = theme.find(name);
    return it != theme.end() && it->is_object() ? *it : std::move(fallback);
}
}  // namespace

void VantrelLauncher::charger_configuration() {
    LoadedConfiguration loaded = load_layers(env_);
    if (loaded.last_mtime) {
        last_mtime = *loaded.last_mtime;
    }
    const Json& cfg = loaded.config;
    lang_code.set(text_member(cfg, "language", QStringLiteral("fr")));
    nom_jeu = text_member(cfg, "nom_jeu", QStringLiteral("Kalimor Brumelis"));
    version_locale.set(text_member(cfg, "version_locale", QStringLiteral("0.0.0")));

    const QString folder =
        game_folder_rule(text_member(cfg, "install_path", {}), env_.base_dir, nom_jeu,
                          QDir::toNativeSeparators(QDir::currentPath()));
    dossier_jeu.set(folder);
    vlog::info(QStringLiteral("Dossier du jeu cible: ") + folder);

    const Json theme_json = cfg.value("theme", Json::object());
    set_theme_map(std::make_shared<const Json>(theme_json));
    custom_texts.set(std::make_shared<const Json>(cfg.value("custom_texts", Json::object())));
    t_global = group_or(theme_json, "global", {{"fond_haut", "#181818"}, {"fond_bas", "#0a0a0a"}});
    t_fen = group_or(
        theme_json, "fenetre",
        {{"largeur", 970}, {"hauteur", 670}, {"contour", "#333333"}, {"epaisseur_contour", 1}});
    t_icones = group_or(theme_json, "icones", Json::object());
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

std::optional<QString> VantrelLauncher::trouver_executable() const {
    return find_executable(dossier_jeu.get(), nom_jeu);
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
    lbl_path->setText(t()->format(QStringLiteral("txt_folder"), QStringLiteral("Dossier : {}"),
                                  raccourcir_chemin(folder)));
    recheck_after_change();
}
