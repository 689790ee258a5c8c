#pragma once

#include <QString>
#include <QtGlobal>

#include "update/zip_directory.h"

// Throws ArchiveError unless the ZIP file's central directory (found as the archive's reader
// finds it) lists `count` entries whose bytes (local header, name, extra field, stored data) lie
// inside the file and apart from each other. Entries laid over one stream would inflate it once
// each, so a small archive could stand for any size. Returns the entries.
ZipEntries read_separate_entries(const QString& path, qint64 count);
