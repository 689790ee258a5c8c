#include "support/launcher_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <algorithm>

LauncherFixture::LauncherFixture(const QByteArray& builtin, const QByteArray& external,
                                 bool packaged, const QStringList& pictures)
    : test_env(QStringLiteral("https://127.0.0.1:9"), packaged) {
    for (const QString& name : pictures) {
        asset_picture(name);
    }
    if (!builtin.isEmpty()) {
        TestEnvironment::write(test_env.env.bundle_dir + QStringLiteral("/data/launcher_data.json"),
                               builtin);
    }
    if (!external.isEmpty()) {
        TestEnvironment::write(test_env.env.data_file, external);
    }
    launcher = std::make_unique<VantrelLauncher>(test_env.env);
}

LauncherFixture::~LauncherFixture() = default;

QString LauncherFixture::asset_picture(const QString& name, const QColor& colour) const {
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = test_env.env.dossier_assets + QLatin1Char('/') + name;
    image.save(path, "PNG");
    return path;
}

QString LauncherFixture::asset_bytes(const QString& name, const QByteArray& bytes) const {
    return TestEnvironment::write(test_env.env.dossier_assets + QLatin1Char('/') + name, bytes);
}

void LauncherFixture::write_external(const QByteArray& json, int seconds_later) const {
    TestEnvironment::write(test_env.env.data_file, json);
    QFile file(test_env.env.data_file);
    file.open(QIODevice::ReadWrite);
    const auto base = static_cast<qint64>(launcher->last_mtime * 1000.0);
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(
        std::max(base, QDateTime::currentMSecsSinceEpoch()) + qint64{seconds_later} * 1000);
    file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

void LauncherFixture::apply(const QByteArray& theme_json) const {
    launcher->set_theme_map(std::make_shared<const Json>(Json::parse(theme_json.toStdString())));
    launcher->appliquer_theme_dynamique();
}

QByteArray LauncherFixture::tiny_gif() {
    return QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAAAAAAALAAAAAABAAEAAAICRAEAOw==");
}
