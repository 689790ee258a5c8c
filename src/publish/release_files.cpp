#include "publish/release_files.h"

#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#include "update/copy_tree.h"
#include "update/windows_names.h"

namespace fs = std::filesystem;

namespace {

constexpr fs::perms kAnyExecute =
    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

[[noreturn]] void refuse(const fs::path& path, const QString& why) {
    throw std::runtime_error(QStringLiteral("%1: %2")
                                 .arg(QString::fromStdU16String(path.u16string()), why)
                                 .toStdString());
}
[[noreturn]] void refuse(const fs::path& path, const char* why) {
    refuse(path, QString::fromUtf8(why));
}

// Why an install would drop the name, or nothing.
const char* windows_refusal(const QString& name) {
    switch (windows_name_fault(name)) {
        case WindowsNameFault::None: return nullptr;
        case WindowsNameFault::Device: return "a Windows device name, which the install drops";
        case WindowsNameFault::ReservedCharacter:
            return "a character Windows forbids in names (< > : \" / \\ | ? *), which the install "
                   "drops";
        case WindowsNameFault::ControlCharacter:
            return "a control character, which the install drops";
        case WindowsNameFault::TrailingDotOrBlank:
            return "a trailing dot or blank, which Windows removes: the install drops it";
    }
    return nullptr;
}

void walk(const fs::path& folder, const QString& prefix, ReleaseListing& found) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::path& path = entry.path();
        const std::string raw = path.filename().string();
        const QString name = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
        if (name.toUtf8() != QByteArray::fromStdString(raw)) {
            refuse(path, "a name that is not UTF-8");
        }
        const fs::file_status status = entry.symlink_status();
        if (is_save_name(name)) {
            const bool is_folder = fs::is_directory(status);
            found.left_out.push_back(
                {prefix + name + (is_folder ? QStringLiteral("/") : QString()),
                 is_folder ? QStringLiteral("a save folder: no install writes over the player's")
                           : QStringLiteral("named like a save folder: no install copies it")});
            continue;
        }
        if (const char* why = windows_refusal(name)) {
            refuse(path, why);
        }
        ReleaseFile file;
        file.path = QString::fromStdU16String(path.u16string());
        if (fs::is_directory(status)) {
            file.name = prefix + name + QLatin1Char('/');
            file.folder = true;
            found.files.push_back(file);
            walk(path, file.name, found);
        } else if (fs::is_regular_file(status)) {
            file.name = prefix + name;
            file.executable = (status.permissions() & kAnyExecute) != fs::perms::none;
            file.size = static_cast<qint64>(entry.file_size());
            found.files.push_back(file);
        } else if (fs::is_symlink(status)) {
            refuse(path, "a symbolic link, which a release does not ship");
        } else {
            refuse(path, "neither a file nor a folder");
        }
    }
}

}  // namespace

ReleaseListing release_files(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        throw std::runtime_error(("no such folder: " + folder).toStdString());
    }
    ReleaseListing found;
    const fs::path top(folder.toStdU16String());
    walk(top, QString(), found);
    std::sort(found.files.begin(), found.files.end(),
              [](const ReleaseFile& a, const ReleaseFile& b) {
                  return a.name.toUtf8() < b.name.toUtf8();
              });
    std::sort(found.left_out.begin(), found.left_out.end(),
              [](const LeftOut& a, const LeftOut& b) { return a.name.toUtf8() < b.name.toUtf8(); });
    // Windows takes names equal without regard to case for one: one would overwrite the other.
    std::unordered_map<QString, const ReleaseFile*> folded;
    for (const ReleaseFile& file : found.files) {
        QString key = file.name.toCaseFolded();
        if (key.endsWith(QLatin1Char('/'))) key.chop(1);
        const auto [it, added] = folded.emplace(key, &file);
        if (!added) {
            refuse(fs::path(file.path.toStdU16String()),
                   QStringLiteral("the same name as %1 without regard to case, one file on Windows")
                       .arg(it->second->name));
        }
    }
    return found;
}
