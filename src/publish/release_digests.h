#pragma once

#include <QByteArrayView>
#include <QString>
#include <vector>

#include "publish/release_files.h"

// The file digest of every file of `files` (an empty text for a folder), in their order,
// computed on up to pool_threads(threads) threads.
std::vector<QString> release_digests(const std::vector<ReleaseFile>& files, int threads);

// The SHA-256 of `bytes` as 64 lower-case hexadecimal characters, as a file digest is written.
QString sha256_of(QByteArrayView bytes);
