#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "publish/record_signing.h"
#include "publish/release_files.h"

// What one release is made of; paths as the publisher gives them.
struct ReleaseOptions {
    QString game;      // the release build of the game
    QString version;   // its version, dotted decimal
    QString out;       // the server's root folder
    QString base_url;  // the https address the root is served at
    QString previous;  // the previous release's folder (optional): a patch is made from it
    QString previous_version;
    QString rollback;  // an archive of an older release to offer (optional)
    QString rollback_version;
    QString changelog;  // a UTF-8 text file (optional)
    QString launcher;   // a new launcher executable (optional), signed with `key`
    QString launcher_version;
    QString key;           // the PEM private key of keygen; signs the record too (optional)
    QDateTime expires;     // a signed record's expiry; invalid: kDefaultExpiresDays from now
    int threads = 0;       // 0: one per core
    bool replace = false;  // put archives and launchers in place over other bytes
};

struct PublishedRelease {
    std::vector<LeftOut> left_out;  // of the release's own folder
    QStringList written;            // relative to `out`, in the order written
    QStringList replaced;           // among `written`: had other bytes before (`replace`)
    QStringList unchanged;          // already there with the same bytes, left as they were
};

// Publishes the release under `out`: the base archive, the patch archive (files added or
// changed since the previous release; without one, the base archive serves as the patch), the
// rollback archive and the launcher when given, the digest manifest, and the version record
// last (with the manifest's digest in `hash_manifest`), so that a server serving `out`
// meanwhile never announces a file that is not there yet. Every file is written beside its
// place and renamed into it; the archives and the launcher only once all are made and none
// would replace a published file by other bytes (unless `replace`). With `key` the record
// also carries the base and rollback archives' digests, the next serial after the served
// record's and `expires`, and its signature is written after it. The same
// inputs give the same bytes (but for a signed record's serial, expiry and signature). Throws
// std::runtime_error with the reason, before writing anything when an option or a name of the
// release is wrong or a published file would change.
PublishedRelease publish_release(const ReleaseOptions& options);

// The record's member holding the SHA-256 of manifest.json's exact bytes, in lower case.
inline constexpr const char* kHashManifest = "hash_manifest";
