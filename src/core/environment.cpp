#include "core/environment.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString join(const QString& dir, const QString& name) {
    return QDir::cleanPath(dir + QLatin1Char('/') + name);
}
}  // namespace

LauncherEnvironment LauncherEnvironment::make(const BuildSettings& built, bool packaged,
                                              const QString& base_dir, const QString& bundle_dir,
                                              const QString& temp_dir, const QString& server) {
    LauncherEnvironment env;
    env.packaged = packaged;
    env.version_launcher = built.launcher_version;
    env.launcher_public_key = built.launcher_public_key;
    env.mutex_name = built.mutex_name;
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
    env.lien_discord = built.invite_url;
    env.discord_client_id = built.discord_client_id;
    env.discord_available = built.discord_presence;
    return env;
}

LauncherEnvironment LauncherEnvironment::from_build(const BuildSettings& built,
                                                    const QString& executable_path) {
    return for_mode(built, built.packaged, executable_path);
}

LauncherEnvironment LauncherEnvironment::for_mode(const BuildSettings& built, bool packaged,
                                                  const QString& executable_path) {
    const QString server = built.update_server;
    const QString temp = QDir::tempPath();
    if (!packaged) {
        const QString source = QFileInfo(built.source_dir).absoluteFilePath();
        return make(built, false, source, source, temp, server);
    }
    const QFileInfo exe(executable_path);
    LauncherEnvironment env =
        make(built, true, exe.absolutePath(), QStringLiteral(":/bundle"), temp, server);
    env.executable_path = exe.absoluteFilePath();
    env.old_exe = env.executable_path + QStringLiteral(".old");
    // Beside the executable, not in the resources: the HTTPS client reads it as a file.
    // prepare_startup keeps it only when it exists.
    env.ca_bundle = join(env.base_dir, built.ca_bundle_name);
    return env;
}
