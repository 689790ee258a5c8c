#include "core/environment.h"

#include <QDir>
#include <QFileInfo>

#include "build_settings.h"

namespace {
QString join(const QString& dir, const QString& name) {
    return QDir::cleanPath(dir + QLatin1Char('/') + name);
}
}  // namespace

LauncherEnvironment LauncherEnvironment::make(bool packaged, const QString& base_dir,
                                              const QString& bundle_dir, const QString& temp_dir,
                                              const QString& server) {
    LauncherEnvironment env;
    env.packaged = packaged;
    env.base_dir = QDir::cleanPath(base_dir);
    env.bundle_dir =
        bundle_dir.startsWith(QLatin1Char(':')) ? bundle_dir : QDir::cleanPath(bundle_dir);
    env.temp_dir = QDir::cleanPath(temp_dir);
    env.data_dir = join(env.base_dir, QStringLiteral("data"));
    env.dossier_temp = join(env.temp_dir, QStringLiteral("Vantrel_TempMaj"));
    env.data_file = join(env.data_dir, QStringLiteral("launcher_data.json"));
    env.user_prefs_file = join(env.data_dir, QStringLiteral("user_prefs.json"));
    env.dossier_assets = env.bundle_dir + QStringLiteral("/assets");
    env.log_file = join(env.data_dir, QStringLiteral("launcher.log"));
    env.url_version_json = server + QStringLiteral("/maj/version.json");
    env.url_manifest = server + QStringLiteral("/maj/manifest.json");
    env.lien_discord = QString::fromUtf8(build_settings::kInviteUrl);
    env.discord_client_id = QString::fromUtf8(build_settings::kDiscordClientId);
    env.discord_available = build_settings::kDiscordPresence;
    return env;
}

LauncherEnvironment LauncherEnvironment::from_build(const QString& executable_path) {
    return for_mode(build_settings::kPackaged, executable_path);
}

LauncherEnvironment LauncherEnvironment::for_mode(bool packaged, const QString& executable_path) {
    const QString server = QString::fromUtf8(build_settings::kUpdateServer);
    const QString temp = QDir::tempPath();
    if (!packaged) {
        const QString source =
            QFileInfo(QString::fromUtf8(build_settings::kSourceDir)).absoluteFilePath();
        return make(false, source, source, temp, server);
    }
    const QFileInfo exe(executable_path);
    LauncherEnvironment env =
        make(true, exe.absolutePath(), QStringLiteral(":/bundle"), temp, server);
    env.executable_path = exe.absoluteFilePath();
    env.old_exe = env.executable_path + QStringLiteral(".old");
    // Beside the executable, not in the resources: the HTTPS client reads it as a file.
    // prepare_startup keeps it only when it exists.
    env.ca_bundle = join(env.base_dir, QString::fromUtf8(build_settings::kCaBundleName));
    return env;
}
