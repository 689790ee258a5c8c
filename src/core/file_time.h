#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>

// The modification time of a file in seconds since the epoch, to the millisecond; how the
// external theme document's changes are noticed.
inline double modified_seconds(const QString& path) {
    return static_cast<double>(QFileInfo(path).lastModified().toMSecsSinceEpoch()) / 1000.0;
}
