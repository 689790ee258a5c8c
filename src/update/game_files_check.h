#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "update/manifest.h"

// What the examination of the game folder against the manifest found.
struct GameFilesVerdict {
    enum class Kind {
        Intact,    // every listed file is there with its digest
        Missing,   // `member` is the first damaged member, and nothing is at its path
        Differs,   // `member` is the first damaged member, and its digest differs
        NotAFile,  // `member` is the first damaged member, and a folder, a link, a FIFO... (or
                   // a link on the way) stands at its path
    };
    Kind kind = Kind::Intact;
    QString member;           // the member's name as written; empty when intact
    qsizetype position = -1;  // its place in the manifest

    // What it cost: digests begun, bytes read, bytes of the files that had to be checked.
    int digests_started = 0;
    qint64 bytes_read = 0;
    qint64 bytes_to_check = 0;
};

// The one-by-one examination, sped up, with its answer kept: the members are examined in document
// order and the first one that is missing, differs or is no regular file is the damage; a
// member that is refused (its name, or a file that cannot be read) fails the examination when
// it comes first in that order (std::runtime_error with the reason).
//
// How: a pool of up to `threads` threads (0: one per core, at most 16) first looks at the paths
// (without following links), up to the first member that is missing, no file or refused; the
// files before it, and only those, are then digested by the same number of threads, which take
// them in document order, except that files large enough to be read alone at the end start
// first. The folders are entered once, without following links, and kept open
// for both rounds: a file is looked at and opened by its name in its folder. Each file is
// opened once and judged on what was opened: a link or another kind of file put there since
// the look-up is damage, never followed nor waited on. A damage found at some place makes every
// digest of a later member stop at its next block; the examination ends when the members before
// the first damage are all known intact. Memory is one read block per thread, whatever the
// folder's size.
//
// `progress` is called on the calling thread about every 100 ms while digests run, with the
// bytes read so far and the bytes of the files to check (never called when there are none).
// `before_open` is called on the digesting thread with a member's position just before its
// file is looked at again and opened (a test's hold on the order).
GameFilesVerdict check_game_files(const QString& game_folder,
                                  const std::vector<ManifestMember>& members,
                                  const std::function<void(qint64 done, qint64 total)>& progress,
                                  int threads = 0,
                                  const std::function<void(qsizetype position)>& before_open = {});
