#include "publish/release_files.h"

#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "update/copy_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kAnyExecute =
    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

[[noreturn]] void refuse(const fs::path& path, const char* why) {
    throw std::runtime_error(
        QStringLiteral("%1: %2")
            .arg(QString::fromStdU16String(path.u16string()), QString::fromUtf8(why))
            .toStdString());
}

void walk(const fs::path& folder, const QString& prefix, std::vector<ReleaseFile>& found) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::path& path = entry.path();
        const std::string raw = path.filename().string();
        const QString name = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
        if (name.toUtf8() != QByteArray::fromStdString(raw)) {
            refuse(path, "a name that is not UTF-8");
        }
        if (is_save_name(name)) {
            continue;
        }
        const fs::file_status status = entry.symlink_status();
        ReleaseFile file;
        file.path = QString::fromStdU16String(path.u16string());
        if (fs::is_directory(status)) {
            file.name = prefix + name + QLatin1Char('/');
            file.folder = true;
            found.push_back(file);
            walk(path, file.name, found);
        } else if (fs::is_regular_file(status)) {
            file.name = prefix + name;
            file.executable = (status.permissions() & kAnyExecute) != fs::perms::none;
            file.size = static_cast<qint64>(entry.file_size());
            found.push_back(file);
        } else if (fs::is_symlink(status)) {
            refuse(path, "a symbolic link, which a release does not ship");
        } else {
            refuse(path, "neither a file nor a folder");
        }
    }
}

}  // namespace

std::vector<ReleaseFile> release_files(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        throw std::runtime_error(("no such folder: " + folder).toStdString());
    }
    std::vector<ReleaseFile> found;
    walk(fs::path(folder.toStdU16String()), QString(), found);
    std::sort(found.begin(), found.end(), [](const ReleaseFile& a, const ReleaseFile& b) {
        return a.name.toUtf8() < b.name.toUtf8();
    });
    return found;
}
