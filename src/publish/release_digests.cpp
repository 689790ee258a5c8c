#include "publish/release_digests.h"

#include <QCryptographicHash>

#include "core/work_pool.h"
#include "update/file_digest.h"

std::vector<QString> release_digests(const std::vector<ReleaseFile>& files, int threads) {
    std::vector<QString> digests(files.size());
    run_jobs(files.size(), pool_threads(threads), [&](std::size_t i) {
        if (!files[i].folder) {
            digests[i] = sha256_file(files[i].path);
        }
    });
    return digests;
}

QString sha256_of(QByteArrayView bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
