#include "update/copy_tree.h"

#include <filesystem>
#include <system_error>

#include "core/logging.h"
#include "core/platform/create_folders.h"
#include "core/platform/replace_file.h"
#include "update/platform/copy_file.h"
#include "update/write_failure.h"

namespace fs = std::filesystem;

namespace {

fs::path to_path(const QString& path) { return fs::path(path.toStdU16String()); }
// With '/' as Qt writes paths, on Windows too.
QString to_qstring(const fs::path& path) {
    return QString::fromStdU16String(path.generic_u16string());
}

// The first failure for the status line; every one of them goes to the log.
QString describe(const std::vector<CopyFailure>& failures) {
    for (const CopyFailure& failure : failures) {
        vlog::warning(QStringLiteral("Copie impossible : %1 -> %2 : %3")
                          .arg(failure.source, failure.target, failure.reason));
    }
    QString text = QStringLiteral("Copie incomplète : ") + failures.front().reason;
    if (failures.size() > 1) {
        text += QStringLiteral(", et %1 autres").arg(failures.size() - 1);
    }
    return text;
}

// How long a file held by another program (the game still running, a scan) may keep the walk
// waiting before it fails.
constexpr int kHolderPatienceMs = 3000;

// Every file the walk puts, tried before the first is put: a file held by another program
// would stop the walk half-way, new files beside old ones. A move renames its sources too.
void require_replaceable(const fs::path& source, const fs::path& target, bool move) {
    std::error_code error;
    fs::recursive_directory_iterator it(source, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code kind_error;
        const bool folder = it->is_directory(kind_error);
        if (is_save_name(to_qstring(it->path().filename()))) {
            if (folder) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (folder) {
            continue;
        }
        const fs::path relative = it->path().lexically_relative(source);
        for (const fs::path& file : {target / relative, it->path()}) {
            if (!platform::wait_until_replaceable(file, kHolderPatienceMs)) {
                throw ReasonedFailure("err_in_use", "{} utilisé par un autre programme",
                                      to_qstring(relative));
            }
            if (!move) {
                break;  // a copy only reads its source
            }
        }
    }
    // A walk that cannot be read fails in the walk itself, file by file.
}

class CopyWalk {
public:
    explicit CopyWalk(bool move) : move_(move) {}

    // `top`: the game folder itself, where the executable search looks.
    void copy_folder(const fs::path& source, const fs::path& target, bool top) {
        std::error_code error;
        const bool free = !top && clear_folder_place(target, error);
        if (free && move_ && move_whole(source, target)) {
            return;
        }
        if (!error) platform::create_folders(target, error);
        if (error) {
            fail(source, target, error);
            return;
        }
        fs::directory_iterator it(source, error);
        if (error) {
            fail(source, target, error);
            return;
        }
        std::vector<fs::path> executables;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const fs::path name = it->path().filename();
            if (is_save_name(to_qstring(name))) {
                continue;
            }
            std::error_code kind_error;
            if (it->is_directory(kind_error)) {
                copy_folder(it->path(), target / name, false);
            } else if (top && is_executable_name(to_qstring(name))) {
                executables.push_back(it->path());
            } else {
                put_file(it->path(), target / name);
            }
        }
        if (error) {
            fail(source, target, error);
        }
        // The game executable marks a whole copy: the launcher counts a game as installed when
        // it finds one. It comes last, and not at all after a failure.
        if (failures.empty()) {
            for (const fs::path& executable : executables) {
                put_file(executable, target / executable.filename());
            }
        }
    }

    std::vector<CopyFailure> failures;

private:
    // A link or a file where a folder of the game belongs goes (the link itself): the walk
    // never writes through a link, out of the game folder. True when nothing stands there now.
    static bool clear_folder_place(const fs::path& target, std::error_code& error) {
        const fs::file_type type = fs::symlink_status(target, error).type();
        error.clear();  // set for nothing there too
        if (type == fs::file_type::not_found) {
            return true;
        }
        if (type == fs::file_type::directory) {
            return false;
        }
        fs::remove(target, error);
        return !error;
    }

    // A folder new to the target, holding nothing the walk leaves alone, moves in one rename:
    // a first install's folders in a few steps instead of one a file. Otherwise, or when the
    // rename fails (another volume, which then holds for the rest of the walk; on Windows a
    // file inside held), it is walked file by file.
    bool move_whole(const fs::path& source, const fs::path& target) {
        if (holds_save_name(source)) {
            return false;
        }
        std::error_code error;
        platform::move_folder(source, target, error);
        if (platform::crosses_volumes(error)) {
            move_ = false;
        }
        return !error;
    }

    // True as well when the folder cannot be listed: the walk file by file tells why.
    static bool holds_save_name(const fs::path& folder) {
        std::error_code error;
        fs::recursive_directory_iterator it(folder, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (is_save_name(to_qstring(it->path().filename()))) {
                return true;
            }
        }
        return static_cast<bool>(error);
    }

    // A move is a rename, which replaces the target in one step; across volumes it becomes a
    // copy, and stays one for the rest of the walk.
    void put_file(const fs::path& source, const fs::path& target) {
        if (move_) {
            std::error_code error;
            platform::replace_file(source, target, error);
            if (!error) {
                return;
            }
            if (!platform::crosses_volumes(error)) {
                fail(source, target, error);
                return;
            }
            move_ = false;
        }
        copy_file(source, target);
    }

    // Written beside the target, then put in its place: a failure halfway (a full disk) leaves
    // the old file whole.
    void copy_file(const fs::path& source, const fs::path& target) {
        fs::path part = target;
        part += ".vantrel-part";
        std::error_code error;
        fs::remove(part, error);  // a leftover of an interrupted copy
        if (!error) {
            platform::copy_file(source, part, error);
        }
        if (!error) {
            platform::replace_file(part, target, error);
        }
        if (error) {
            std::error_code ignored;
            fs::remove(part, ignored);
            fail(source, target, error);
        }
    }

    void fail(const fs::path& source, const fs::path& target, const std::error_code& error) {
        failures.push_back({to_qstring(source), to_qstring(target),
                            QString::fromUtf8(write_failure(to_qstring(target), error).what())});
    }

    bool move_;
};

void walk(const QString& source, const QString& target, bool move) {
    require_replaceable(to_path(source), to_path(target), move);
    CopyWalk walk(move);
    walk.copy_folder(to_path(source), to_path(target), true);
    if (!walk.failures.empty()) {
        throw CopyError(std::move(walk.failures));
    }
}

}  // namespace

CopyError::CopyError(std::vector<CopyFailure> failures)
    : std::runtime_error(describe(failures).toStdString()), failures_(std::move(failures)) {}

bool is_executable_name(const QString& name) {
    return name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
}

bool is_save_name(const QString& name) {
    // As Windows resolves the name: trailing dots and spaces dropped.
    QString resolved = name;
    while (resolved.endsWith(QLatin1Char('.')) || resolved.endsWith(QLatin1Char(' '))) {
        resolved.chop(1);
    }
    return resolved.compare(QStringLiteral("save"), Qt::CaseInsensitive) == 0 ||
           resolved.compare(QStringLiteral("saves"), Qt::CaseInsensitive) == 0;
}

QString copy_source(const QString& extraction_folder) {
    const fs::path folder = to_path(extraction_folder);
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error || it == fs::directory_iterator()) {
        return extraction_folder;
    }
    const fs::directory_entry first = *it;
    if (++it == fs::directory_iterator() && first.is_directory(error)) {
        return to_qstring(first.path());
    }
    return extraction_folder;
}

void copy_tree(const QString& source, const QString& target) { walk(source, target, false); }

void move_tree(const QString& source, const QString& target) { walk(source, target, true); }
