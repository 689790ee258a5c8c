#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <string>
#include <string_view>
#include <unordered_set>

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
    QString path;  // the game folder joined with the parts, "/"-separated
    QString reason;
};

// Looks at members' paths below one game folder, remembering the folders already seen. A link
// on the way (a folder that is a link) counts as one at the end: nothing outside the game
// folder is reached through it.
class GameFolderLook {
public:
    explicit GameFolderLook(QString game_folder);
    MemberEntry look(const QStringList& parts);

private:
    QString folder_;
    std::unordered_set<std::u16string> folders_seen_;
};
