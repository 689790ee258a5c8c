#pragma once

#include <QStringList>
#include <string>
#include <vector>

// The names a replacement launcher's environment keeps: the twelve Windows ones ("PATH",
// "SYSTEMROOT", ...), and elsewhere also what a desktop process needs there ("HOME",
// "DISPLAY", ...) with the temporary folder's "TMPDIR".
const QStringList& replacement_environment_names();

// The replacement launcher's environment: every "NAME=value" entry of `current` whose name,
// compared without regard to case, is one of those names, with its value unchanged, in UTF-8;
// no other entry.
std::vector<std::string> replacement_environment(const QStringList& current);
