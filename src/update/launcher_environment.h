#pragma once

#include <QStringList>
#include <string>
#include <vector>

// The names a replacement launcher's environment keeps: the twelve Windows ones ("PATH",
// "SYSTEMROOT", ...), and elsewhere also what a desktop process needs there ("HOME",
// "DISPLAY", ...) with the temporary folder's "TMPDIR".
const QStringList& replacement_environment_names();

// The replacement launcher's environment: nothing of `current`, the old process's own, but the
// user's standard environment where the system builds one (Windows), so that a game it starts
// sees what it sees after a normal start; elsewhere, and when none can be built, the allowed
// entries of `current`.
std::vector<std::string> replacement_environment(const QStringList& current);

// Every "NAME=value" entry of `current` whose name, compared without regard to case, is one of
// those names, with its value unchanged, in UTF-8; no other entry.
std::vector<std::string> allowed_environment(const QStringList& current);
