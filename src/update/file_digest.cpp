#include "update/file_digest.h"

#include <openssl/evp.h>

#include <QFile>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {
constexpr qint64 kBlockSize = 65536;

[[noreturn]] void unreadable(const QString& path, const QFile& file) {
    throw std::runtime_error(QStringLiteral("%1 : %2").arg(path, file.errorString()).toStdString());
}

// OpenSSL's SHA-256, fetched once for the process: with EVP_sha256() every start of a digest
// looked it up again in OpenSSL's store, under a lock that every digesting thread took, and
// counted a reference to what it found.
const EVP_MD* sha256_method() {
    static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return method;
}
}  // namespace

void Sha256::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_) throw std::runtime_error("SHA-256 indisponible");
    restart();
}

void Sha256::restart() {
    const EVP_MD* method = sha256_method();
    if (method == nullptr || EVP_DigestInit_ex(context_.get(), method, nullptr) != 1) {
        throw std::runtime_error("SHA-256 indisponible");
    }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::add(QByteArrayView bytes) {
    EVP_DigestUpdate(context_.get(), bytes.data(), static_cast<size_t>(bytes.size()));
}

bool Sha256::add_file(const QString& path, qint64 length, qint64 block_size,
                      const std::function<bool(qint64 bytes)>& on_block) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        unreadable(path, file);
    }
    std::vector<char> block(static_cast<size_t>(block_size));
    for (qint64 left = length; left > 0;) {
        const qint64 count = file.read(block.data(), std::min(block_size, left));
        if (count < 0) {
            unreadable(path, file);
        }
        if (count == 0) {
            break;
        }
        add(QByteArrayView(block.data(), count));
        left -= count;
        if (on_block && !on_block(count)) {
            return false;
        }
    }
    return true;
}

std::string sha256_hex(const Sha256Bytes& digest) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(size_t{2} * digest.size());
    for (const std::uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xf];
    }
    return text;
}

Sha256Bytes Sha256::bytes() {
    Sha256Bytes digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
    return digest;
}

std::string Sha256::hex() { return sha256_hex(bytes()); }

std::optional<std::string> sha256_file(const QString& path, qint64 block_size,
                                       const std::function<bool(qint64 bytes)>& on_block) {
    Sha256 digest;
    if (!digest.add_file(path, std::numeric_limits<qint64>::max(), block_size, on_block)) {
        return std::nullopt;
    }
    return digest.hex();
}

QString sha256_file(const QString& path) {
    return QString::fromStdString(*sha256_file(path, kBlockSize, {}));
}
