#pragma once

#include <QByteArrayView>
#include <QString>

// Files put under the server's root: each written beside its place (parent folders created)
// and renamed into it, so a server never serves half of one. Throw std::runtime_error.
void write_in_place(const QString& path, QByteArrayView bytes);
void copy_in_place(const QString& source, const QString& path);
// The parent folders of `path`, created when missing.
void make_parent(const QString& path);
