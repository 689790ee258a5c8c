#include "update/launcher_attempt.h"

#include <QFile>
#include <stdexcept>

#include "core/json_file.h"

QString launcher_attempt_file(const QString& data_dir) {
    return data_dir + QStringLiteral("/launcher_update.json");
}

std::optional<LauncherAttempt> read_launcher_attempt(const QString& data_dir) {
    const QString path = launcher_attempt_file(data_dir);
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    try {
        const Json document = read_json_object(path);
        LauncherAttempt attempt{text_member(document, "launcher_version"),
                                text_member(document, "sha256")};
        if (attempt.version.isEmpty() || attempt.sha256.isEmpty()) {
            return std::nullopt;
        }
        return attempt;
    } catch (const std::exception&) {
        return std::nullopt;  // a damaged record is no record: the update may run again
    }
}

void write_launcher_attempt(const QString& data_dir, const LauncherAttempt& attempt) {
    const Json document = {{"launcher_version", attempt.version.toStdString()},
                           {"sha256", attempt.sha256.toStdString()}};
    write_local_file(launcher_attempt_file(data_dir), QByteArray::fromStdString(document.dump(4)));
}

void forget_launcher_attempt(const QString& data_dir) {
    QFile::remove(launcher_attempt_file(data_dir));
}
