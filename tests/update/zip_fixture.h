#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One entry of a ZIP archive written by a test. A name ending in "/" is a folder. `unix_mode`,
// when not 0, is recorded as the entry's Unix mode (file type and permissions), as Unix zip
// tools do: 0100755 for an executable, 0120777 for a symbolic link whose data is its target.
struct ZipEntry {
    QByteArray name;
    QByteArray data;
    unsigned int unix_mode = 0;
    int method = -1;  // a libzip compression method (ZIP_CM_*), or libzip's own choice
};

// Writes the archive with libzip, entries in the order given (names stored as they are).
// Throws std::runtime_error when libzip refuses.
void write_zip(const QString& path, const QList<ZipEntry>& entries);

// `size` incompressible bytes, the same for the same seed.
QByteArray noise(qsizetype size, quint32 seed);

// Every file and folder below `folder`, as relative "/"-separated paths, sorted; folders end
// with "/".
QStringList tree_of(const QString& folder);
