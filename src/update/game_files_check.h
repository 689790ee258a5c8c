#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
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
// How: the members are handed over in document order, as the manifest is read. Up to `threads`
// threads (0: one per core, at most 16) look at the paths (without following links) in runs of
// members as they come, up to the first member that is missing, no file or refused; a file is
// digested, by the same threads, once every member up to it was looked at and found a file, so
// the files before the first such member, and only those, are digested. They are taken in
// document order, except that once every path was looked at, files large enough to be read
// alone at the end start first. The folders are entered once, without following links, and
// kept open for both rounds: a file is looked at and opened by its name in its folder. Each
// file is opened once and judged on what was opened: a link or another kind of file put there
// since the look-up is damage, never followed nor waited on. A damage found at some place makes
// every digest of a later member stop at its next block; the examination ends when the members
// before the first damage are all known intact. Memory is one read block per thread, whatever
// the folder's size.
//
// No answer is given before finish(): a check destroyed before it (the manifest turned out
// refused, its download failed) stops its threads and claims nothing.
class GameFilesCheck {
public:
    // `before_open` is called on the digesting thread with a member's position just before its
    // file is looked at again and opened (a test's hold on the order).
    explicit GameFilesCheck(QString game_folder, int threads = 0,
                            std::function<void(qsizetype position)> before_open = {});
    ~GameFilesCheck();
    GameFilesCheck(const GameFilesCheck&) = delete;
    GameFilesCheck& operator=(const GameFilesCheck&) = delete;

    // The next member in document order, from one thread at a time (the manifest's reading);
    // its name must outlive the check. Throws std::runtime_error when no thread can be had, or
    // past kMaxManifestMembers.
    void add(const ManifestMember& member);
    // What a manifest's reading hands its members to: add(), the manifest's names held until the
    // check ends.
    MemberRead adder();

    // Every member was added: waits for the answer. `progress` is called on the calling thread
    // about every 100 ms while digests run, once the bytes of the files to check are known, with
    // the bytes read so far and those bytes (never called when there are none).
    GameFilesVerdict finish(const std::function<void(qint64 done, qint64 total)>& progress);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The same over members known whole.
GameFilesVerdict check_game_files(const QString& game_folder,
                                  const std::vector<ManifestMember>& members,
                                  const std::function<void(qint64 done, qint64 total)>& progress,
                                  int threads = 0,
                                  const std::function<void(qsizetype position)>& before_open = {});
