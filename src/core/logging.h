#pragma once

#include <QString>
#include <exception>

// The launcher's one logger "VantrelLauncher": every record goes to the log file and, when the
// process has one, to standard output, as
//   2025-03-01 14:05:09,042 - [INFO] - Fermeture du launcher.
// A record that carries a failure has the failure's description on the following lines,
// without time stamp or level. Any thread may log; records never interleave.
namespace vlog {

// Opens `log_file` for appending (created when absent) and replaces any earlier logger.
// Throws when the file cannot be opened.
void init(const QString& log_file, bool with_stdout);

void debug(const QString& message);
void info(const QString& message);
void warning(const QString& message);
void error(const QString& message);
void critical(const QString& message);

// Records carrying a failure: the message, then the failure's description.
void error(const QString& message, const std::exception& failure);
void critical(const QString& message, const std::exception& failure);
// For a failure that is not a std::exception (caught with `...`).
void critical_unknown(const QString& message);

// The lines that describe a failure: its kind and text, "kind: text".
QString describe_failure(const std::exception& failure);

}  // namespace vlog
