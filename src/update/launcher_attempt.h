#pragma once

#include <QString>
#include <optional>

// The last launcher a self-update put in place: the version the record announced and the
// digest of the file that was served for it. A launcher that starts from that update and
// finds the same announcement again knows the file does not carry the announced version, and
// does not replace itself with it once more.
struct LauncherAttempt {
    QString version;  // launcher_version of the record, as text
    QString sha256;   // 64 lower-case hexadecimal characters
};

// Its file in the data folder, apart from the user preferences.
QString launcher_attempt_file(const QString& data_dir);

// The attempt remembered in `data_dir`; nothing when there is none or it cannot be read.
std::optional<LauncherAttempt> read_launcher_attempt(const QString& data_dir);

// Remembers `attempt` in `data_dir`, in one step; throws std::runtime_error when it cannot be
// written.
void write_launcher_attempt(const QString& data_dir, const LauncherAttempt& attempt);

// Forgets it (after a replacement that was undone).
void forget_launcher_attempt(const QString& data_dir);
