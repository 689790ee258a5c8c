#include "published_tree.h"

#include <QDirIterator>
#include <QFile>

#include "support/test_environment.h"

QString write_tree(const QString& folder, const GameTree& tree) {
    QDir().mkpath(folder);
    for (auto it = tree.files.begin(); it != tree.files.end(); ++it) {
        const QString path = TestEnvironment::write(folder + '/' + it.key(), it.value());
        if (tree.executables.contains(it.key())) {
            QFile(path).setPermissions(QFile(path).permissions() | QFileDevice::ExeOwner |
                                       QFileDevice::ExeGroup | QFileDevice::ExeOther);
        }
    }
    return folder;
}

QMap<QString, QByteArray> contents_of(const QString& folder) {
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        contents.insert(file.fileName().mid(folder.size() + 1),
                        file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
    }
    return contents;
}

QString write_launcher(const QString& path, qint64 size) {
    QByteArray bytes("MZ");
    bytes.resize(size, '\0');
    return TestEnvironment::write(path, bytes);
}

void serve_tree(HttpsTestServer& server, const QString& root) {
    const QMap<QString, QByteArray> files = contents_of(root);
    for (auto it = files.begin(); it != files.end(); ++it) {
        server.on_get("/" + it.key().toStdString(), test_answers::serve_bytes(it.value()));
    }
}
