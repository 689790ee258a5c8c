#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "update/platform/open_folder.h"

// Where a manifest member lies in the game folder, and what stands there: the rules that keep
// the repair inside the game folder and away from anything that could block a read.

// The parts of a member's name below the game folder: split at "/" and "\" (both separate
// folders on Windows, where the game runs), empty and "." parts dropped. Throws
// std::runtime_error for a name that could leave the folder or reach something other than a
// file in it: an absolute name ("/x", "\x", "\\server\share"), a part ".." (or one that
// Windows reads as "..": only dots and blanks, "...", ". ."), or a part Windows cannot name
// (windows_names.h): a device ("CON", "nul.txt", "COM1"), a reserved character (":" is a drive
// "C:" or an alternate stream "file:stream"), a control character, a trailing dot or blank
// (the archive's extraction drops such a file, so the repair could never mend it). ".." is
// refused even where it would come back inside: a
// release has no use for it, and its textual resolution can differ from the file system's
// through a link. A name with no part left names the folder itself, and is a folder.
QStringList member_parts(std::string_view name);
// The same parts as views into `name` (UTF-8), judged alike, into `parts` (cleared first, its
// room kept: one vector serves many names).
void member_name_parts(std::string_view name, std::vector<std::string_view>& parts);
// The same parts of a name member_name_parts already judged, not judged again.
void split_member_name(std::string_view name, std::vector<std::string_view>& parts);

// What stands at a member's path, looked at without following links (symlink_status).
struct MemberEntry {
    enum class Kind {
        Missing,   // nothing there (a file in place of a folder on the way counts as nothing)
        File,      // a regular file, of `size` bytes
        NotAFile,  // a folder, a link, a device, a FIFO, a socket, or a link on the way:
                   // `reason` says which; what stands there is never read
        Refused,   // the game folder itself, or a path that cannot be looked at: `reason`
    };
    Kind kind = Kind::Missing;
    qint64 size = 0;
    QString path;  // the game folder joined with the parts, "/"-separated (the QStringList look)
    QString reason;
};

// What one thread keeps between its looks: the kept folders it already reached, found again
// without the look's lock, and the last folder past those kept.
struct FolderWalk {
    std::unordered_map<std::string_view, const platform::OpenFolder*> kept;
    std::optional<platform::OpenFolder> spare;
};

// Looks at members' paths below one game folder. The folders it enters stay open (up to 256,
// the rest entered again at each look), so that a member costs one look at its own name; threads
// may share one look. Each folder is entered without following a link, so a link on the way
// (a folder that is a link) counts as one at the end: nothing outside the game folder is
// reached through it.
class GameFolderLook {
public:
    explicit GameFolderLook(QString game_folder);
    GameFolderLook(const GameFolderLook&) = delete;
    GameFolderLook& operator=(const GameFolderLook&) = delete;

    MemberEntry look(const QStringList& parts);
    // The same for the views of one name (member_name_parts), without the path, by a thread
    // that keeps `walk` from look to look.
    MemberEntry look(const std::vector<std::string_view>& parts, FolderWalk& walk);
    // The folder of the last part, held by the look or else by `walk`; nullptr when it cannot
    // be entered, `entry` then telling what stands on the way (missing, no folder, refused).
    const platform::OpenFolder* folder_of(const std::vector<std::string_view>& parts,
                                          MemberEntry& entry, FolderWalk& walk);
    // The game folder joined with the first `count` parts, for messages.
    QString path_of(const std::vector<std::string_view>& parts, std::size_t count) const;

private:
    // What `type` and `error` found at part `count` - 1 of `parts` (the last part when `count`
    // is their number) mean for the member.
    void judge(std::filesystem::file_type type, const std::error_code& error, qint64 size,
               const std::vector<std::string_view>& parts, std::size_t count,
               MemberEntry& entry) const;

    QString folder_;
    std::error_code root_error_;
    platform::OpenFolder root_;
    std::shared_mutex mutex_;
    // By their names' text up to their own part: only added to, so what it holds stays put.
    std::map<std::string, platform::OpenFolder, std::less<>> kept_;
};
