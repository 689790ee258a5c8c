#include "publish/signing_key.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QFile>
#include <memory>
#include <stdexcept>

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

SigningKey::SigningKey() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool made = context != nullptr && EVP_PKEY_keygen_init(context) == 1 &&
                      EVP_PKEY_keygen(context, &key_) == 1;
    EVP_PKEY_CTX_free(context);
    if (!made) {
        throw std::runtime_error("Ed25519 key generation failed");
    }
}

SigningKey::SigningKey(const QString& pem_path) {
    QFile file(pem_path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(("signing key unreadable: " + pem_path).toStdString());
    }
    const QByteArray pem = file.readAll();
    const std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    key_ = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (key_ == nullptr || EVP_PKEY_get_id(key_) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key_);
        throw std::runtime_error(("not an Ed25519 private key: " + pem_path).toStdString());
    }
}

SigningKey::~SigningKey() { EVP_PKEY_free(key_); }

void SigningKey::save(const QString& pem_path) const {
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key_, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("the key could not be written as PEM");
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    QFile file(pem_path);
    // NewOnly: never over an existing key; the owner-only mode is given at creation.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(data, size) != size || !file.flush()) {
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(pem_path, file.errorString()).toStdString());
    }
}

QString SigningKey::public_key() const {
    QByteArray raw(32, '\0');
    auto size = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size) !=
            1 ||
        size != 32) {
        throw std::runtime_error("no raw Ed25519 public key");
    }
    return QString::fromLatin1(raw.toBase64());
}

QString SigningKey::sign(QByteArrayView bytes) const {
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    QByteArray signature(64, '\0');
    auto size = static_cast<size_t>(signature.size());
    // Pure Ed25519: no digest beforehand, the whole message at once.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<size_t>(bytes.size())) != 1 ||
        size != 64) {
        throw std::runtime_error("Ed25519 signing failed");
    }
    return QString::fromLatin1(signature.toBase64());
}
