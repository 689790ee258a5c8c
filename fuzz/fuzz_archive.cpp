// An archive as the install extracts it: every file written stays inside the extraction folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "update/archive_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.zip"));
    const QString folder = dir.filePath(QStringLiteral("in/ex"));
    const QString beside = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(folder);
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly)) {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        const ZipArchive zip(archive);
        zip.extract_all(folder, [](double) {});
    } catch (const std::exception&) {
        // A damaged archive or entry: the install's failure path.
    }
    // Nothing may land beside the extraction folder, nor anywhere above it.
    QDirIterator around(beside,
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (around.hasNext()) {
        if (around.next() != folder) {
            std::abort();
        }
    }
    const QStringList top =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (top != QStringList({QStringLiteral("a.zip"), QStringLiteral("in")})) {
        std::abort();
    }
    return 0;
}
