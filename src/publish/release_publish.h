#pragma once

#include <QString>
#include <QStringList>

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
    QString key;      // the PEM private key of keygen
    int threads = 0;  // 0: one per core
};

// Publishes the release under `out`: the base archive, the patch archive (files added or
// changed since the previous release; without one, the base archive serves as the patch), the
// rollback archive and the launcher when given, the digest manifest, and the version record
// last, so that a server serving `out` meanwhile never announces a file that is not there yet.
// Every file is written beside its place and renamed into it. The same inputs give the same
// bytes. Returns the files written, relative to `out`, in the order written. Throws
// std::runtime_error with the reason, before writing anything when an option is wrong.
QStringList publish_release(const ReleaseOptions& options);
