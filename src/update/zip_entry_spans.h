#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// Throws ArchiveError unless the ZIP file's central directory (found as the archive's reader
// finds it) lists `count` entries whose bytes (local header, name, extra field, stored data) lie
// inside the file and apart from each other. Entries laid over one stream would inflate it once
// each, so a small archive could stand for any size. Returns where each entry's local header
// starts, in directory order.
std::vector<quint64> require_separate_entries(const QString& path, qint64 count);
