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

// Every file and folder below `folder` that an install copies, sorted by the UTF-8 bytes of
// their names (so a folder comes before what it holds): entries named like save folders are
// left out with all they hold, at every depth, as the copy walk leaves them. Throws
// std::runtime_error for a symbolic link or anything that is neither a file nor a folder (a
// release says what it ships, not where to find it), and for a name that is not UTF-8.
std::vector<ReleaseFile> release_files(const QString& folder);
