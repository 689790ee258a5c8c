#pragma once

#include <QString>

// The SHA-256 of a file read in blocks of 65536 bytes, as 64 lower-case hexadecimal
// characters. Throws std::runtime_error when the file cannot be read.
QString sha256_file(const QString& path);
