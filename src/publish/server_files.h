#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "core/json_file.h"

// Files put under the server's root: each written beside its place (parent folders created)
// and renamed into it, so a server never serves half of one. Throw std::runtime_error.
void write_in_place(const QString& path, QByteArrayView bytes);
void copy_in_place(const QString& source, const QString& path);
// The whole content of a file of a release or below the root.
QByteArray read_whole(const QString& path);
// A JSON document as the server's files hold it: indented by 4, UTF-8 as is, a final line feed.
QByteArray document_bytes(const Json& document);
// The parent folders of `path`, created when missing.
void make_parent(const QString& path);

// The files of one release put under the server's root together: each made beside its place
// first; once all are made, each put in it, unless one would replace a published file by
// other bytes without `replace`: then none is, and the names are thrown. Servers and players'
// caches keep a published file as immutable; the same bytes again are left as they are.
class StagedFiles {
public:
    StagedFiles(QString root, bool replace);
    ~StagedFiles();  // removes what was made and not put in place
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Where to make `relative` (below the root, its folder created) before it is put in place.
    QString stage(const QString& relative);

    struct Put {
        QStringList written;    // put in place, in the order staged (`replaced` among them)
        QStringList replaced;   // had other bytes before
        QStringList unchanged;  // had these bytes already
    };
    Put put_in_place();

private:
    QString root_;
    bool replace_;
    QStringList staged_;  // relative names
};
