#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

#include "core/download_state.h"
#include "core/environment.h"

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
    RetryClock retry_clock{};  // the waits between tries
    // Each whole second of a wait before another try, with the seconds left; 0 as it begins.
    std::function<void(int seconds_left)> retrying{};
    // Called once an answer is judged and before a byte of it is written, with the address,
    // the bytes still to come and the whole archive's size, when the answer tells its length.
    // It may throw to refuse the download (too little room, say).
    std::function<void(const QString& url, qint64 rest, qint64 whole)> before_writing{};
    // Holds the body to the player's speed limit; none: as fast as it comes.
    DownloadPace* pace = nullptr;
};

struct DownloadResult {
    DownloadEnd end;
    std::optional<QString> sha256;  // of the whole archive, when completed and asked for
};

// Downloads the archive, resuming a partial file when it came from the same address. The
// record beside the archive keeps that address and the server's validator (strong ETag, else
// Last-Modified), which goes with the "Range" in "If-Range"; what to do with each answer is
// decide_resume's: a body that does not continue the kept part exactly is asked again whole.
// 400 to 599 is a failure. Status and length are judged before any byte is written. A
// transient failure (is_transient) is tried again after a wait (DownloadRetry), resuming from
// what the file holds. `state` is read in front of every chunk and of every slice of a wait.
// Progress goes through `signals` (DownloadLoop). The chunks are written on a thread of their
// own (ChunkWriter) while the next ones arrive.
// Throws on every failure; what was written stays in the file.
DownloadResult download_archive(const ArchiveDownload& download,
                                const std::atomic<DownloadState>& state, WorkerSignals& signals);

// Deletes the archive and its source record, ignoring failures.
void delete_archive(const QString& archive_path);
