#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

#include "core/download_state.h"

class DownloadPace;
class WorkerSignals;

// How the download of the archive ended.
enum class DownloadEnd {
    Completed,  // the whole body is in the file
    Paused,     // PAUSED was seen in front of a chunk; the partial file stays for a resume
    Cancelled,  // IDLE was seen in front of a chunk; the caller deletes the file
};

struct ArchiveDownload {
    QString archive_path;  // the archive file, beside its source record
    QString ca_bundle;     // empty: the default trust store
    // The address, read at each request; absent or empty is a failure.
    std::function<std::optional<QString>()> address;
    // Whether to compute the SHA-256 of the whole archive while it is written (a kept part is
    // read once for it), so that checking a patch needs no second reading.
    bool digest = false;
    // Holds the body to the player's speed limit; none: as fast as it comes.
    DownloadPace* pace = nullptr;
};

struct DownloadResult {
    DownloadEnd end;
    std::optional<QString> sha256;  // of the whole archive, when completed and asked for
};

// Downloads the archive, resuming a partial file when it came from the same address. The
// record beside the archive keeps that address and the server's validator (strong ETag, else
// Last-Modified), which goes with the "Range" in "If-Range": a file changed on the server comes
// back whole (200) and is written again from its start. A 416 deletes the file and downloads
// it whole; 400 to 599 is a failure. Status and length are judged before any byte is written.
// `state` is read in front of every chunk. Progress goes through `signals` (DownloadLoop). The
// chunks are written on a thread of their own (ChunkWriter) while the next ones arrive.
// Throws on every failure; what was written stays in the file.
DownloadResult download_archive(const ArchiveDownload& download,
                                const std::atomic<DownloadState>& state, WorkerSignals& signals);

// Deletes the archive and its source record, ignoring failures.
void delete_archive(const QString& archive_path);
