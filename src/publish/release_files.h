#pragma once

#include <QString>
#include <vector>

// One file or folder of a game release, as an install would copy it.
struct ReleaseFile {
    QString name;  // relative to the release folder, "/"-separated; a folder's ends with "/"
    QString path;  // where it is read from
    bool folder = false;
    bool executable = false;  // a file with any execute bit
    qint64 size = 0;
};

// A name of the release that no archive holds, and why.
struct LeftOut {
    QString name;  // as ReleaseFile::name
    QString reason;
};

struct ReleaseListing {
    std::vector<ReleaseFile> files;
    std::vector<LeftOut> left_out;  // sorted as `files`
};

// Every file and folder below `folder` that an install copies, sorted by the UTF-8 bytes of
// their names (so a folder comes before what it holds): entries named like save folders are
// left out with all they hold, at every depth, as the copy walk leaves them, and listed in
// `left_out`. Throws std::runtime_error for what an install would not put in a game folder as
// it stands: a symbolic link or anything that is neither a file nor a folder (a release says
// what it ships, not where to find it), a name that is not UTF-8, a name Windows cannot give
// (windows_names.h: the extraction drops it), and two names equal without regard to case
// (one file on Windows).
ReleaseListing release_files(const QString& folder);
