#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "publish/release_publish.h"
#include "support/https_test_server.h"

// A game release laid out by a test: relative name -> content; a name listed in `executables`
// gets the execute bits.
struct GameTree {
    QMap<QString, QByteArray> files;
    QStringList executables;
};
// Writes the tree into `folder` (which it creates); returns `folder`.
QString write_tree(const QString& folder, const GameTree& tree);

// A stand-in launcher of `size` bytes ("MZ" then zeros) at `path`; by default the smallest
// file the launcher takes for one. Returns `path`.
QString write_launcher(const QString& path, qint64 size = 5000000);

// Serves every file below `root` at "/" + its relative name.
void serve_tree(HttpsTestServer& server, const QString& root);

// Every file below `folder`, relative name -> content (folders left out).
QMap<QString, QByteArray> contents_of(const QString& folder);
