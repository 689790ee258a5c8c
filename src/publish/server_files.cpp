#include "publish/server_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace {

constexpr qint64 kBlock = qint64{1} << 20;

[[noreturn]] void fail(const QFileDevice& file) {
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
}

}  // namespace

void make_parent(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(("cannot create the folder " + folder).toStdString());
    }
}

void write_in_place(const QString& path, QByteArrayView bytes) {
    make_parent(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit()) {
        fail(file);
    }
}

void copy_in_place(const QString& source, const QString& path) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(in);
    }
    make_parent(path);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        fail(out);
    }
    while (!in.atEnd()) {
        const QByteArray block = in.read(kBlock);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            fail(in);
        }
        if (out.write(block) != block.size()) {
            fail(out);
        }
    }
    if (!out.commit()) {
        fail(out);
    }
}
