#pragma once

#include <QString>
#include <vector>

// One check of a served tree, as `vantrel-publish verify` prints it.
struct ServerCheck {
    QString name;
    bool passed = false;
    QString detail;
};

// Checks the tree below `root` as a player's launcher would meet it served: the version record
// reads; its versions are dotted decimals and the rollback is older than the release; every
// address in it names a file below the root (the address ends with the file's path there,
// after one base address common to all) and every archive opens as the launcher opens one and
// reads whole (each entry inflated, its CRC and size as declared); the patch archive has the
// record's digest, and `hash_manifest`, when the record has one, is the manifest's; the
// manifest lists exactly the files that installing the base archive puts in the game folder
// (save folders excepted) with their digests; the patch carries only files the manifest lists
// with those digests and, when the full archive of the version it updates from is served
// beside it, that archive installed then the patch give the whole manifest (else a patch
// with no file fails); the detail tells what a heal fetches for a player on another version;
// the new launcher's signature verifies with `public_key` (base64 of the raw 32 bytes), which
// is needed when the record announces one. A check that needs an archive which failed its own
// is not made. Archives are installed below the system temporary folder. Returns every check
// made, in order; a record that does not read ends them.
std::vector<ServerCheck> check_server_tree(const QString& root, const QString& public_key,
                                           int threads = 0);
