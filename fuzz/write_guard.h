#pragma once

#include <string>

// While one lives, every call of the process that writes to the file system (open for
// writing, creat, fopen, mkdir, rename, link, symlink, chmod, truncate, unlink, rmdir and their
// "at" forms) must land strictly inside `folder` on the disk, and never through a link at its
// last step; any other aborts with the call and the path. The calls are interposed by this
// executable's own definitions, so they see the logic library's and Qt's calls alike, from
// every thread.
class WriteGuard {
public:
    explicit WriteGuard(const std::string& folder);
    ~WriteGuard();
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
};
