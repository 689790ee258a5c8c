#include "update/launcher_environment.h"

#include <QtGlobal>

#include "core/platform/user_environment.h"

const QStringList& replacement_environment_names() {
    static const QStringList names = {
        QStringLiteral("PATH"),
        QStringLiteral("SYSTEMROOT"),
        QStringLiteral("WINDIR"),
        QStringLiteral("USERPROFILE"),
        QStringLiteral("APPDATA"),
        QStringLiteral("LOCALAPPDATA"),
        QStringLiteral("TEMP"),
        QStringLiteral("TMP"),
        QStringLiteral("HOMEDRIVE"),
        QStringLiteral("HOMEPATH"),
        QStringLiteral("SYSTEMDRIVE"),
        QStringLiteral("COMSPEC"),
#ifndef Q_OS_WIN
        // A desktop session elsewhere: the display, the session bus, the language, the Qt
        // platform, and TMPDIR, which is there what TEMP and TMP are on Windows.
        QStringLiteral("HOME"),
        QStringLiteral("DISPLAY"),
        QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("XDG_RUNTIME_DIR"),
        QStringLiteral("XAUTHORITY"),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("LANG"),
        QStringLiteral("LC_ALL"),
        QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("TMPDIR"),
#endif
    };
    return names;
}

std::vector<std::string> replacement_environment(const QStringList& current) {
    if (std::optional<std::vector<std::string>> user = platform::user_environment()) {
        return *std::move(user);
    }
    return allowed_environment(current);
}

std::vector<std::string> allowed_environment(const QStringList& current) {
    std::vector<std::string> kept;
    for (const QString& entry : current) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        // Windows keeps per-drive folders as "=C:=C:\..." entries: no name, not kept.
        if (equals <= 0) {
            continue;
        }
        if (replacement_environment_names().contains(entry.left(equals), Qt::CaseInsensitive)) {
            kept.push_back(entry.toStdString());
        }
    }
    return kept;
}
