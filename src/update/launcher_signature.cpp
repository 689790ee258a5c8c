#include "update/launcher_signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <memory>
#include <stdexcept>

namespace {

constexpr qsizetype kPublicKeySize = 32;
constexpr qsizetype kSignatureSize = 64;

// The decoded bytes when `text` is the canonical standard base64 of exactly `size` bytes
// (alphabet, padding, no white space); otherwise nothing.
std::optional<QByteArray> decode_exact(const QString& text, qsizetype size) {
    const QByteArray encoded = text.toLatin1();
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != encoded ||
        QString::fromLatin1(encoded) != text) {
        return std::nullopt;
    }
    return decoded.decoded;
}

}  // namespace

QByteArray launcher_public_key(const QString& public_key) {
    if (public_key.isEmpty()) {
        throw std::runtime_error("clé publique absente de ce build : aucun launcher accepté");
    }
    const std::optional<QByteArray> key = decode_exact(public_key, kPublicKeySize);
    if (!key) {
        throw std::runtime_error("clé publique du build illisible (32 octets en base64 attendus)");
    }
    return *key;
}

void verify_launcher_signature(QByteArrayView bytes, const std::optional<QString>& signature,
                               const QString& public_key) {
    const QByteArray key = launcher_public_key(public_key);
    if (!signature || signature->isEmpty()) {
        throw std::runtime_error("signature absente");
    }
    const std::optional<QByteArray> raw = decode_exact(*signature, kSignatureSize);
    if (!raw) {
        throw std::runtime_error("signature illisible (64 octets en base64 attendus)");
    }

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()),
                                    static_cast<size_t>(key.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!pkey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("clé publique du build refusée par OpenSSL");
    }
    // Pure Ed25519: the whole message at once, no digest beforehand.
    if (EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw->constData()),
                         static_cast<size_t>(raw->size()),
                         reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<size_t>(bytes.size())) != 1) {
        ERR_clear_error();  // nothing of it left for the next TLS call of this thread
        throw std::runtime_error("signature invalide");
    }
}
