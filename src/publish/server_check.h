#pragma once

#include <QString>
#include <vector>

// One check of a served tree, as `vantrel-publish verify` prints it.
struct ServerCheck {
    QString name;
    bool passed = false;
    QString detail;
};

// Checks the tree below `root` as the launcher would see it served: the version record reads;
// its versions are dotted decimals and the rollback is older than the release; every address
// in it names a file below the root (the address ends with the file's path there, after one
// base address common to all) and every archive reads as the launcher reads one; the patch
// archive has the record's digest; the manifest lists exactly the files that installing the
// base archive puts in the game folder (save folders excepted) with their digests; the new
// launcher's signature verifies with `public_key` (base64 of the raw 32 bytes), which is
// needed when the record announces one. Archives are extracted below the system temporary
// folder. Returns every check made, in order; a record that does not read ends them.
std::vector<ServerCheck> check_server_tree(const QString& root, const QString& public_key,
                                           int threads = 0);
