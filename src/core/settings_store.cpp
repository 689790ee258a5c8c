#include "core/settings_store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <mutex>
#include <stdexcept>

#include "core/logging.h"

namespace {

QString what(const std::exception& failure) { return QString::fromUtf8(failure.what()); }

double mtime_seconds(const QString& path) {
    const QDateTime modified = QFileInfo(path).lastModified();
    return static_cast<double>(modified.toMSecsSinceEpoch()) / 1000.0;
}

void merge_member(Json& config, const Json& document, const char* member) {
    const auto it = document.find(member);
    if (it == document.end()) {
        return;
    }
    if (!it->is_object()) {
        throw std::runtime_error(std::string("le membre ") + member + " n'est pas un objet");
    }
    for (const auto& [key, value] : it->items()) {
        config[member][key] = value;
    }
}

}  // namespace

Json config_par_defaut() {
    return Json{{"install_path", ""},
                {"language", "fr"},
                {"last_scene", ""},
                {"nom_jeu", "Kalimor Brumelis"},
                {"version_locale", "0.0.0"},
                {"theme", Json::object()},
                {"custom_texts", Json::object()}};
}

void fusionner_document(Json& config, const Json& document) {
    merge_member(config, document, "theme");
    merge_member(config, document, "custom_texts");
}

ConfigurationChargee charger_couches(const LauncherEnvironment& env) {
    vlog::info(QStringLiteral("Chargement de la configuration..."));
    ConfigurationChargee loaded{config_par_defaut(), std::nullopt};

    const QString builtin = env.bundle_dir + QStringLiteral("/data/launcher_data.json");
    if (QFileInfo::exists(builtin)) {
        try {
            fusionner_document(loaded.config, lire_objet_json(builtin));
            vlog::info(QStringLiteral("Thème interne chargé avec succès."));
        } catch (const std::exception& failure) {
            vlog::error(QStringLiteral("Erreur chargement thème interne: ") + what(failure));
        }
    }

    if (QFileInfo::exists(env.data_file)) {
        loaded.last_mtime = mtime_seconds(env.data_file);
        try {
            fusionner_document(loaded.config, lire_objet_json(env.data_file));
            vlog::info(
                QStringLiteral("Thème externe appliqué avec succès par-dessus le thème de base."));
        } catch (const std::exception& failure) {
            vlog::error(QStringLiteral("Erreur chargement thème externe: ") + what(failure));
        }
    }

    if (QFileInfo::exists(env.user_prefs_file)) {
        try {
            const Json prefs = lire_objet_json(env.user_prefs_file);
            Json& config = loaded.config;
            config["install_path"] = texte_membre(prefs, "install_path", {}).toStdString();
            config["language"] = texte_membre(prefs, "language", QStringLiteral("fr")).toStdString();
            config["version_locale"] =
                texte_membre(prefs, "version_locale", QStringLiteral("0.0.0")).toStdString();
            config["last_scene"] = texte_membre(prefs, "last_scene", {}).toStdString();
            vlog::info(QStringLiteral("Préférences utilisateur chargées. Version locale: ") +
                       QString::fromStdString(config["version_locale"].get<std::string>()));
        } catch (const std::exception& failure) {
            vlog::error(QStringLiteral("Erreur chargement préférences: ") + what(failure));
        }
    }
    return loaded;
}

QByteArray preferences_json(const PreferencesUtilisateur& preferences) {
    const Json record{{"install_path", preferences.install_path.toStdString()},
                      {"language", preferences.language.toStdString()},
                      {"version_locale", preferences.version_locale.toStdString()},
                      {"last_scene", preferences.last_scene.toStdString()}};
    QByteArray bytes = QByteArray::fromStdString(record.dump(4, ' ', /*ensure_ascii=*/true));
#ifdef _WIN32
    bytes.replace("\n", "\r\n");  // escaped line feeds inside texts are "\\n": untouched
#endif
    return bytes;
}

PreferencesUtilisateur ecrire_preferences(
    const QString& path, const std::function<PreferencesUtilisateur()>& etat_actuel) {
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    const PreferencesUtilisateur preferences = etat_actuel();
    const QByteArray bytes = preferences_json(preferences);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(("création impossible du dossier " + folder).toStdString());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(
            ("écriture impossible de " + path + " : " + file.errorString()).toStdString());
    }
    return preferences;
}
