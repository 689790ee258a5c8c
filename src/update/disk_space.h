#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <stdexcept>

#include "core/environment.h"
#include "texts/text_dictionary.h"

// A folder without room for what is about to be written there: "Espace disque insuffisant :
// il manque 1,2 Go sur ..." (what() in French, for the log).
class DiskSpaceShortage : public std::runtime_error {
public:
    DiskSpaceShortage(qint64 missing, QString folder);

    qint64 missing() const { return missing_; }
    const QString& folder() const { return folder_; }
    // The status line in the window's language.
    QString text(const TextDictionary& texts, const QString& lang_code) const;

private:
    qint64 missing_;
    QString folder_;
};

// "1,2 Go" ("1.2 GB" in English): rounded up to a tenth of a Go, whole Mo below one Go, in the
// units of the download's sizes.
QString missing_size_text(qint64 bytes, const QString& lang_code);

// The free bytes on the volume of `folder`, or of its nearest existing parent: the
// environment's seam when set, else the system's; nothing when unknown.
std::optional<qint64> free_space(const LauncherEnvironment& env, const QString& folder);

// What an archive about to be downloaded will take before it is installed.
struct DownloadRoom {
    QString temp_folder;  // the archive and its extraction
    QString game_folder;  // the installed files
    qint64 rest = 0;      // bytes of the archive still to come
    qint64 whole = 0;     // the whole archive's size
    // The archive's unpacked size, read from its central directory on the server; may throw.
    std::function<qint64()> unpacked;
};

// Throws DiskSpaceShortage for the first folder without room: the temporary folder needs the
// rest of the archive and its unpacked size, the game folder the unpacked size. The unpacked
// size is first bounded by twice the archive; it is asked for only when that bound does not fit,
// and when it cannot be had only the archive's rest is required. An unknown free space passes.
void require_download_room(const LauncherEnvironment& env, const DownloadRoom& room);

// The sum of the sizes in the central directory of the ZIP archive at `url`, read by ranges.
qint64 remote_unpacked_size(const QString& url, const QString& ca_bundle);
