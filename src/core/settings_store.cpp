#include "core/settings_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <stdexcept>

#include "core/defaults.h"
#include "core/file_time.h"
#include "core/logging.h"
#include "core/platform/flush_to_disk.h"
#include "core/platform/replace_file.h"

namespace {

QString what(const std::exception& failure) { return QString::fromUtf8(failure.what()); }

void merge_member(Json& config, const Json& document, const char* member) {
    const Json merged = object_member(document, member);
    for (const auto& [key, value] : merged.items()) {
        config[member][key] = value;
    }
}

}  // namespace

Json default_config() {
    Json config = Json::object();
    for (const PreferenceKey& row : kPreferenceKeys) {
        config[row.key] = row.fallback.toStdString();
    }
    config[kGameNameKey] = defaults::kGameName.toStdString();
    config[kThemeKey] = Json::object();
    config[kCustomTextsKey] = Json::object();
    return config;
}

void merge_document(Json& config, const Json& document) {
    merge_member(config, document, kThemeKey);
    merge_member(config, document, kCustomTextsKey);
}

void merge_preferences(Json& config, const Json& document) {
    for (const PreferenceKey& row : kPreferenceKeys) {
        config[row.key] = text_member(document, row.key, row.fallback).toStdString();
    }
}

LoadedConfiguration load_layers(const LauncherEnvironment& env) {
    vlog::info(QStringLiteral("Chargement de la configuration..."));
    LoadedConfiguration loaded{default_config(), std::nullopt};

    const QString builtin = env.bundle_dir + QStringLiteral("/data/launcher_data.json");
    if (QFileInfo::exists(builtin)) {
        try {
            merge_document(loaded.config, read_json_object(builtin));
            vlog::info(QStringLiteral("Thème interne chargé avec succès."));
        } catch (const std::exception& failure) {
            vlog::error(QStringLiteral("Erreur chargement thème interne: ") + what(failure));
        }
    }

    if (QFileInfo::exists(env.data_file)) {
        loaded.last_mtime = modified_seconds(env.data_file);
        try {
            merge_document(loaded.config, read_json_object(env.data_file));
            vlog::info(
                QStringLiteral("Thème externe appliqué avec succès par-dessus le thème de base."));
        } catch (const std::exception& failure) {
            vlog::error(QStringLiteral("Erreur chargement thème externe: ") + what(failure));
        }
    }

    if (QFileInfo::exists(env.user_prefs_file)) {
        try {
            merge_preferences(loaded.config, read_json_object(env.user_prefs_file));
            vlog::info(QStringLiteral("Préférences utilisateur chargées. Version locale: ") +
                       preference_text(loaded.config, Preference::VersionLocale));
        } catch (const std::exception& failure) {
            vlog::error(QStringLiteral("Erreur chargement préférences: ") + what(failure));
        }
    }
    return loaded;
}

QByteArray preferences_bytes(const UserPreferences& preferences) {
    Json record = Json::object();
    for (std::size_t i = 0; i < kPreferenceKeys.size(); ++i) {
        record[kPreferenceKeys[i].key] = preferences.values[i].toStdString();
    }
    QByteArray bytes = QByteArray::fromStdString(record.dump(4, ' ', /*ensure_ascii=*/true));
#ifdef _WIN32
    bytes.replace("\n", "\r\n");  // escaped line feeds inside texts are "\\n": untouched
#endif
    return bytes;
}

UserPreferences write_preferences(const QString& path,
                                  const std::function<UserPreferences()>& current_state) {
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    UserPreferences preferences = current_state();
    const QByteArray bytes = preferences_bytes(preferences);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(("création impossible du dossier " + folder).toStdString());
    }
    // Not QSaveFile: its rename gives up at once when a reader holds the file, the platform
    // replace waits for it.
    const QString part = path + QStringLiteral(".vantrel-part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush() ||
        !platform::flush_to_disk(file.handle())) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(part);
        throw std::runtime_error(("écriture impossible de " + path + " : " + reason).toStdString());
    }
    file.close();
    std::error_code error;
    platform::replace_file(part.toStdU16String(), path.toStdU16String(), error);
    if (error) {
        QFile::remove(part);
        throw std::runtime_error(
            ("écriture impossible de " + path + " : " + QString::fromStdString(error.message()))
                .toStdString());
    }
    return preferences;
}
