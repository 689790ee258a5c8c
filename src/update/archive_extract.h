#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <stdexcept>

#include "update/zip_entry_spans.h"

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A ZIP archive's directory, read for extraction; the file is opened again to extract. Throws
// ArchiveError when the file is not a readable ZIP (libzip's judgement and message), when two
// of its entries share stored bytes, or when one is encrypted (libzip's "No password
// provided": the install has none), so that nothing is written.
class ZipArchive {
public:
    explicit ZipArchive(const QString& path);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entries, files and folders alike.
    qint64 entry_count() const { return static_cast<qint64>(entries_.records.size()); }
    // What the entries say they hold once inflated, added up (saturating).
    qint64 declared_size() const;

    // Extracts the entries into `folder`, which exists, as if in archive order (the files are
    // written by a few threads, the last of entries landing on one file winning). Once entries
    // 0 to i are written, when i is a multiple of 50 or the last, reports the fraction
    // (i + 1) / n.
    // Skipped, without a report: names that are absolute, start with a drive letter, or climb
    // out of `folder` ("/" and "\" both count as separators), and symbolic-link entries, which
    // are never created. A file recorded with Unix execute bits gets them back.
    // Throws on a damaged entry, a failed write (the writing then stops; of the failures met,
    // the first in archive order), or a write that a link already in `folder` would lead out of
    // it (or that would go through a link to a file), before any file is written.
    void extract_all(const QString& folder, const std::function<void(double)>& progress) const;

private:
    const QString path_;  // opened again by each thread that writes files
    ZipEntries entries_;
};
