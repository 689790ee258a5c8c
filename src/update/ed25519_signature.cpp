#include "update/ed25519_signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace {

constexpr qsizetype kPublicKeySize = 32;
constexpr qsizetype kSignatureSize = 64;

}  // namespace

std::optional<QByteArray> decode_exact_base64(const QString& text, qsizetype size) {
    const QByteArray encoded = text.toLatin1();
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != encoded ||
        QString::fromLatin1(encoded) != text) {
        return std::nullopt;
    }
    return decoded.decoded;
}

SignatureVerdict verify_ed25519(QByteArrayView bytes, const QString& signature,
                                const QString& public_key) {
    const std::optional<QByteArray> key = decode_exact_base64(public_key, kPublicKeySize);
    if (!key) {
        return SignatureVerdict::UnreadableKey;
    }
    const std::optional<QByteArray> raw = decode_exact_base64(signature, kSignatureSize);
    if (!raw) {
        return SignatureVerdict::UnreadableSignature;
    }
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key->constData()),
                                    static_cast<size_t>(key->size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!pkey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        ERR_clear_error();
        return SignatureVerdict::UnreadableKey;
    }
    // Pure Ed25519: the whole message at once, no digest beforehand.
    const bool valid =
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw->constData()),
                         static_cast<size_t>(raw->size()),
                         reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<size_t>(bytes.size())) == 1;
    ERR_clear_error();  // nothing of it left for the next TLS call of this thread
    return valid ? SignatureVerdict::Valid : SignatureVerdict::Invalid;
}
