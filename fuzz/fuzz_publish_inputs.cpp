// The publisher's inputs. The first line is a version: one the publisher accepts the launcher
// compares as numbers (equal to itself, older than itself followed by ".1"). The next lines
// up to a NUL byte name files and folders of a release ("/" ends a folder's): when the
// publisher lists the release without refusing it, every name it ships passes the launcher's
// path rules (those of the manifest and the archive's extraction) and no two are equal
// without regard to case. After the NUL, one argument a line, a command line: its values are
// made names inside a scratch folder; the exit code is 0, 1 or 2, and the usage is shown
// exactly when it is 2.
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "publish/publish_command.h"
#include "publish/release_files.h"
#include "update/manifest_path.h"
#include "update/version_record.h"
#include "update/windows_names.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

void check_version(const QString& version) {
    if (!is_dotted_version(version)) {
        return;
    }
    const Json v = version.toStdString();
    const Json later = (version + QStringLiteral(".1")).toStdString();
    require(!comparer_versions(v, v));
    require(comparer_versions(later, v));
    require(!comparer_versions(v, later));
}

// Makes the names that the file system can hold as written, inside `game`.
void make_release(const QString& game, const QList<QByteArray>& names) {
    for (const QByteArray& raw : names) {
        const QString name = QString::fromUtf8(raw);
        const bool folder = name.endsWith(QLatin1Char('/'));
        const QString bare = folder ? name.chopped(1) : name;
        if (bare.isEmpty() || bare.startsWith(QLatin1Char('/')) || QDir::cleanPath(bare) != bare ||
            bare.split(QLatin1Char('/')).contains("..")) {
            continue;
        }
        const QString path = game + QLatin1Char('/') + bare;
        if (folder) {
            QDir().mkpath(path);
        } else if (QDir().mkpath(path.section(QLatin1Char('/'), 0, -2))) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(raw);
            }
        }
    }
}

void check_names(const QString& game) {
    ReleaseListing listing;
    try {
        listing = release_files(game);
    } catch (const std::runtime_error&) {
        return;  // refused: nothing is published
    }
    QSet<QString> seen;
    for (const ReleaseFile& file : listing.files) {
        const QString name = file.folder ? file.name.chopped(1) : file.name;
        require(!windows_refuses_path(name));
        try {
            require(!member_parts(name.toStdString()).isEmpty());
        } catch (const std::exception&) {
            std::abort();
        }
        const QString folded = name.toCaseFolded();
        require(!seen.contains(folded));
        seen.insert(folded);
    }
}

void check_command(const QString& scratch, const QList<QByteArray>& lines) {
    QStringList arguments;
    for (const QByteArray& line : lines) {
        QString argument = QString::fromUtf8(line);
        if (!arguments.isEmpty() && !argument.startsWith(QStringLiteral("--"))) {
            argument = scratch + QLatin1Char('/') + argument.replace(QLatin1Char('/'), '_');
        }
        arguments << argument;
    }
    QString out;
    QString err;
    QTextStream out_stream(&out);
    QTextStream err_stream(&err);
    const int code = run_publish_command(arguments, out_stream, err_stream);
    err_stream.flush();
    require(code == 0 || code == 1 || code == 2);
    require((code == 2) == err.contains(QStringLiteral("usage:")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = bytes.indexOf('\0');
    QList<QByteArray> names = (nul < 0 ? bytes : bytes.left(nul)).split('\n');
    check_version(QString::fromUtf8(names.takeFirst()));
    QTemporaryDir scratch;
    const QString game = scratch.filePath(QStringLiteral("game"));
    QDir().mkpath(game);
    make_release(game, names);
    check_names(game);
    if (nul >= 0) {
        check_command(scratch.path(), bytes.mid(nul + 1).split('\n'));
    }
    return 0;
}
