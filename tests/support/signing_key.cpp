#include "support/signing_key.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QFile>
#include <stdexcept>

SigningKey::SigningKey() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (context == nullptr || EVP_PKEY_keygen_init(context) != 1 ||
        EVP_PKEY_keygen(context, &key_) != 1) {
        EVP_PKEY_CTX_free(context);
        throw std::runtime_error("Ed25519 key generation failed");
    }
    EVP_PKEY_CTX_free(context);
}

SigningKey::SigningKey(const QString& pem_path) {
    QFile file(pem_path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("signing key unreadable: " + pem_path.toStdString());
    }
    const QByteArray pem = file.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    key_ = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key_ == nullptr) {
        throw std::runtime_error("signing key unreadable: " + pem_path.toStdString());
    }
}

SigningKey::~SigningKey() { EVP_PKEY_free(key_); }

QString SigningKey::public_key() const {
    QByteArray raw(32, '\0');
    size_t size = static_cast<size_t>(raw.size());
    if (EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size) !=
        1) {
        throw std::runtime_error("no raw public key");
    }
    raw.resize(static_cast<qsizetype>(size));
    return QString::fromLatin1(raw.toBase64());
}

QString SigningKey::sign(QByteArrayView bytes) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    size_t size = static_cast<size_t>(signature.size());
    const bool signed_ok =
        context != nullptr && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_) == 1 &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<size_t>(bytes.size())) == 1;
    EVP_MD_CTX_free(context);
    if (!signed_ok) {
        throw std::runtime_error("Ed25519 signing failed");
    }
    return QString::fromLatin1(signature.toBase64());
}
