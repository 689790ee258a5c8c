// An archive as the install extracts it, into a folder where links already stand: one to a
// folder outside, one to a file outside, one to a folder inside, one to nothing. While the
// extraction runs, every write of the process (any thread, Qt's and the logic library's alike)
// must land strictly inside the extraction folder and never through a link (WriteGuard), and
// afterwards the links and what they lead to are as they were.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "update/archive_extract.h"
#include "write_guard.h"

namespace {

const QByteArray kBait = "outside";

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTemporaryDir scratch;
    const QString archive = scratch.filePath(QStringLiteral("a.zip"));
    const QString folder = scratch.filePath(QStringLiteral("in/ex"));
    const QString outside = scratch.filePath(QStringLiteral("bait"));
    const QString bait_file = outside + QStringLiteral("/file.txt");
    const struct {
        const char* name;
        QString target;
    } links[] = {
        {"out", outside},
        {"file", bait_file},
        {"inner", folder + QStringLiteral("/sub")},
        {"gone", scratch.filePath(QStringLiteral("nothing"))},
    };
    if (!QDir().mkpath(folder + QStringLiteral("/sub")) || !QDir().mkpath(outside) ||
        !write_file(bait_file, kBait) ||
        !write_file(archive, QByteArray(reinterpret_cast<const char*>(data),
                                        static_cast<qsizetype>(size)))) {
        std::abort();
    }
    for (const auto& link : links) {
        if (!QFile::link(link.target, folder + QLatin1Char('/') + QLatin1String(link.name))) {
            std::abort();
        }
    }
    try {
        const ZipArchive zip(archive);
        const WriteGuard guard(folder.toStdString());
        zip.extract_all(folder, [](double) {});
    } catch (const std::exception&) {
        // A damaged archive or entry, or a link in the way: the install's failure path.
    }
    for (const auto& link : links) {
        if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(link.name)).symLinkTarget() !=
            link.target) {
            std::abort();
        }
    }
    QFile bait(bait_file);
    if (!bait.open(QIODevice::ReadOnly) || bait.readAll() != kBait ||
        QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                QDir::System) != QStringList{QStringLiteral("file.txt")}) {
        std::abort();
    }
    return 0;
}
