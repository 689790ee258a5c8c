#pragma once

#include <QFileInfo>
#include <QString>

// `path` itself when it exists, else its nearest existing parent folder: where a file about to
// be made would go, on the disk.
inline QString nearest_existing(const QString& path) {
    QString existing = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing) {
        existing = QFileInfo(existing).absolutePath();
    }
    return existing;
}
