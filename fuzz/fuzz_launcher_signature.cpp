// The version record's launcher signature: the input is a signature text, a line feed, then
// the launcher's bytes. Against a fixed key, only the real message with its real signature
// text verifies (Ed25519 has one valid signature per message and key, and its base64 one
// text); anything else is refused with a runtime_error, never another failure.
#include <openssl/evp.h>

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "update/launcher_signature.h"

namespace {

const QByteArray kMessage = "MZ launcher 1.0.1";

struct Signed {
    QString public_key;
    QString signature;
};

// A fixed private key, so that the seeds may hold the real signature.
Signed sign_message() {
    unsigned char seed[32];
    for (int i = 0; i < 32; ++i) {
        seed[i] = static_cast<unsigned char>(7 * i + 1);
    }
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed), &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    unsigned char public_key[32];
    size_t public_size = sizeof public_key;
    unsigned char signature[64];
    size_t signature_size = sizeof signature;
    if (!key || !context || EVP_PKEY_get_raw_public_key(key.get(), public_key, &public_size) != 1 ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &signature_size,
                       reinterpret_cast<const unsigned char*>(kMessage.constData()),
                       static_cast<size_t>(kMessage.size())) != 1) {
        std::abort();
    }
    return {
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(public_key), 32).toBase64()),
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signature), 64).toBase64())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Signed real = sign_message();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = bytes.indexOf('\n');
    if (cut < 0) {
        return 0;
    }
    const QString signature = QString::fromUtf8(bytes.left(cut));
    const QByteArray message = bytes.mid(cut + 1);
    bool verified = true;
    try {
        verify_launcher_signature(message, signature, real.public_key);
    } catch (const std::runtime_error&) {
        verified = false;
    }
    if (verified != (message == kMessage && signature == real.signature)) {
        std::abort();
    }
    return 0;
}
