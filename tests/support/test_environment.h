#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include "core/environment.h"

// The end of a log line: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline const QString kLogEol = QStringLiteral("\r\n");
#else
inline const QString kLogEol = QStringLiteral("\n");
#endif

// A launcher laid out in a fresh temporary folder: base/ (with data/), bundle/ (with data/ and
// assets/), tmp/ as the system temporary folder, and the log in base/data/launcher.log.
// The update server defaults to a port where nothing listens.
class TestEnvironment {
public:
    explicit TestEnvironment(const QString& server = QStringLiteral("https://127.0.0.1:9"),
                             bool packaged = false);

    LauncherEnvironment env;

    QString root() const { return dir_.path(); }
    // Writes `bytes` to `path` (creating folders); returns the path.
    static QString write(const QString& path, const QByteArray& bytes);
    // The same, then dates the file's modification at `modified`.
    static QString write(const QString& path, const QByteArray& bytes, const QDateTime& modified);
    // A folder path below `base` of at least `length` characters, in names of at most 100 (a
    // file system takes 255): past MAX_PATH when `length` is.
    static QString long_folder(const QString& base, int length);
    // The whole log so far.
    QString log() const;

private:
    QTemporaryDir dir_;
};
