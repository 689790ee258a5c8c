#include "publish/server_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

constexpr qint64 kBlock = qint64{1} << 20;

[[noreturn]] void fail(const QFileDevice& file) {
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
}

}  // namespace

QByteArray read_whole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file);
    }
    return file.readAll();
}

QByteArray document_bytes(const Json& document) {
    return QByteArray::fromStdString(document.dump(4, ' ', false) + '\n');
}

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

namespace {

QString staged_path(const QString& path) {
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".new");
}

bool same_bytes(const QString& one, const QString& other) {
    QFile a(one);
    QFile b(other);
    if (!a.open(QIODevice::ReadOnly)) fail(a);
    if (!b.open(QIODevice::ReadOnly)) fail(b);
    if (a.size() != b.size()) return false;
    while (!a.atEnd()) {
        const QByteArray block = a.read(kBlock);
        if (block.isEmpty() && a.error() != QFileDevice::NoError) fail(a);
        if (block != b.read(kBlock)) return false;
    }
    return true;
}

}  // namespace

StagedFiles::StagedFiles(QString root, bool replace) : root_(std::move(root)), replace_(replace) {}

StagedFiles::~StagedFiles() {
    for (const QString& relative : staged_) {
        QFile::remove(staged_path(root_ + '/' + relative));
    }
}

QString StagedFiles::stage(const QString& relative) {
    const QString path = staged_path(root_ + '/' + relative);
    make_parent(path);
    staged_ << relative;
    return path;
}

StagedFiles::Put StagedFiles::put_in_place() {
    Put put;
    QStringList refused;
    for (const QString& relative : staged_) {
        const QString path = root_ + '/' + relative;
        if (!QFileInfo::exists(path)) continue;
        if (same_bytes(staged_path(path), path)) {
            put.unchanged << relative;
        } else {
            put.replaced << relative;
            if (!replace_) refused << relative;
        }
    }
    if (!refused.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("already published with other bytes, which servers and players "
                           "keep cached (give --replace to replace them anyway): %1")
                .arg(refused.join(QStringLiteral(", ")))
                .toStdString());
    }
    for (const QString& relative : staged_) {
        const QString path = root_ + '/' + relative;
        if (put.unchanged.contains(relative)) {
            QFile::remove(staged_path(path));
            continue;
        }
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(staged_path(path).toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), error);
        if (error) {
            throw std::runtime_error(QStringLiteral("%1: %2")
                                         .arg(path, QString::fromLocal8Bit(error.message().c_str()))
                                         .toStdString());
        }
        put.written << relative;
    }
    staged_.clear();
    return put;
}
