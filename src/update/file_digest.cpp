#include "update/file_digest.h"

#include <openssl/evp.h>

#include <QFile>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {
constexpr qint64 kBlockSize = 65536;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
}  // namespace

QString sha256_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw std::runtime_error(
            QStringLiteral("%1 : %2").arg(path, file.errorString()).toStdString());
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 indisponible");
    }
    std::vector<char> block(static_cast<size_t>(kBlockSize));
    for (;;) {
        const qint64 count = file.read(block.data(), kBlockSize);
        if (count < 0) {
            throw std::runtime_error(
                QStringLiteral("%1 : %2").arg(path, file.errorString()).toStdString());
        }
        if (count == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}
