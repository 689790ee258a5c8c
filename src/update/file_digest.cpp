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

[[noreturn]] void unreadable(const QString& path, const QFile& file) {
    throw std::runtime_error(QStringLiteral("%1 : %2").arg(path, file.errorString()).toStdString());
}
}  // namespace

std::optional<std::string> sha256_file(const QString& path, qint64 block_size,
                                       const std::function<bool(qint64 bytes)>& on_block) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        unreadable(path, file);
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 indisponible");
    }
    std::vector<char> block(static_cast<size_t>(block_size));
    for (;;) {
        const qint64 count = file.read(block.data(), block_size);
        if (count < 0) {
            unreadable(path, file);
        }
        if (count == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(count));
        if (on_block && !on_block(count)) {
            return std::nullopt;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(size_t{2} * length);
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xf];
    }
    return text;
}

QString sha256_file(const QString& path) {
    return QString::fromStdString(*sha256_file(path, kBlockSize, {}));
}
