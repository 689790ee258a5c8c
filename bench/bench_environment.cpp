#include "bench_environment.h"

#include <QDir>

#include "core/build_settings_values.h"
#include "core/logging.h"

LauncherEnvironment bench_environment(const QString& root, bool fresh, const QString& server,
                                      const QString& ca_bundle) {
    if (fresh) QDir(root).removeRecursively();
    for (const char* sub : {"base/data", "bundle/data", "bundle/assets", "tmp"}) {
        QDir().mkpath(root + '/' + QLatin1String(sub));
    }
    LauncherEnvironment env = LauncherEnvironment::make(
        build_settings_values(), false, root + QStringLiteral("/base"),
        root + QStringLiteral("/bundle"), root + QStringLiteral("/tmp"),
        server.isEmpty() ? qEnvironmentVariable("VANTREL_BENCH_SERVER") : server);
    env.ca_bundle = ca_bundle.isEmpty() ? qEnvironmentVariable("VANTREL_BENCH_CA") : ca_bundle;
    vlog::init(env.log_file, false);
    return env;
}
