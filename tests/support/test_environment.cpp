#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/build_settings_values.h"
#include "core/logging.h"

TestEnvironment::TestEnvironment(const QString& server, bool packaged) {
    const QString root = dir_.path();
    for (const char* sub : {"base/data", "bundle/data", "bundle/assets", "tmp"}) {
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    }
    env = LauncherEnvironment::make(
        build_settings_values(), packaged, root + QStringLiteral("/base"),
        root + QStringLiteral("/bundle"), root + QStringLiteral("/tmp"), server);
    env.discord_available = false;
    // A download's retries wait for nothing, the same each time.
    env.retry_clock.sleep = [](std::chrono::milliseconds) {};
    env.retry_clock.jitter = [] { return 0.0; };
    vlog::init(env.log_file, /*with_stdout=*/false);
}

QString TestEnvironment::write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
    return path;
}

QString TestEnvironment::write(const QString& path, const QByteArray& bytes,
                               const QDateTime& modified) {
    write(path, bytes);
    QFile file(path);
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    return path;
}

QString TestEnvironment::long_folder(const QString& base, int length) {
    QString folder = base;
    while (folder.size() < length) {
        const qsizetype name = std::min<qsizetype>(100, length - folder.size() - 1);
        folder += QLatin1Char('/') + QString(std::max<qsizetype>(name, 1), QLatin1Char('l'));
    }
    return folder;
}

QString TestEnvironment::log() const {
    QFile file(env.log_file);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
