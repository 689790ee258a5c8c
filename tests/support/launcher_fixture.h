#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/vantrel_launcher.h"
#include "support/test_environment.h"

// A real launcher in a temporary folder. Theme documents are written before it starts; the
// 100 ms re-check is left to fire (or not) by the test's own event processing.
class LauncherFixture {
public:
    // `builtin` is the bundle's theme document, `external` the one in the data folder; an
    // empty text writes none. `pictures` are made in the assets folder before the start.
    explicit LauncherFixture(const QByteArray& builtin = {}, const QByteArray& external = {},
                             bool packaged = false, const QStringList& pictures = {});
    ~LauncherFixture();

    TestEnvironment test_env;
    std::unique_ptr<VantrelLauncher> launcher;

    // A file in the assets folder; returns its path.
    QString asset_picture(const QString& name, const QColor& colour = Qt::darkCyan) const;
    QString asset_bytes(const QString& name, const QByteArray& bytes) const;

    // Rewrites the external theme document, dated `seconds_later` after the launcher's last
    // seen time (no sleeping: the time is set on the file).
    void write_external(const QByteArray& json, int seconds_later) const;

    // Replaces the theme map and applies it, as a reload does.
    void apply(const QByteArray& theme_json) const;

    // A 1x1 GIF.
    static QByteArray tiny_gif();
};
