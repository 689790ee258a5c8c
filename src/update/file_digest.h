#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

// The SHA-256 of a file read in blocks of 65536 bytes, as 64 lower-case hexadecimal
// characters. Throws std::runtime_error when the file cannot be read.
QString sha256_file(const QString& path);

// The same digest (as UTF-8 text), read in blocks of `block_size` bytes (a multiple of 65536
// reads the same blocks in fewer calls). `on_block` is told the byte count of each block read;
// returning false abandons the digest, and nothing is returned. Throws std::runtime_error when
// the file cannot be read.
std::optional<std::string> sha256_file(const QString& path, qint64 block_size,
                                       const std::function<bool(qint64 bytes)>& on_block);
