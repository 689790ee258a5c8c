#pragma once

#include <QString>

struct zip;

// Opens the ZIP file at `path` for reading through a source that reads the file in large
// blocks: libzip's own file source seeks and reads 4 KiB at a time, two system calls per
// block, which is a good part of an extraction. Throws ArchiveError when the file cannot be
// opened or is not a readable ZIP.
zip* open_zip_for_reading(const QString& path);
