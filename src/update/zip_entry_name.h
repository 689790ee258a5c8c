#pragma once

#include <QByteArray>
#include <QByteArrayView>

// An entry's name in UTF-8 as libzip gives it when asked to guess the encoding (the names an
// install has always used): a NUL byte read as a space; the Info-ZIP Unicode path field of the
// directory entry (`extra`) when it is meant for this very name; else the name as it stands
// when it reads as UTF-8, or from code page 437 when it does not.
QByteArray zip_entry_name(QByteArrayView raw, QByteArrayView extra);
