#include "update/launcher_signature.h"

#include <stdexcept>

#include "update/ed25519_signature.h"

QByteArray launcher_public_key(const QString& public_key) {
    if (public_key.isEmpty()) {
        throw std::runtime_error("clé publique absente de ce build : aucun launcher accepté");
    }
    const std::optional<QByteArray> key = decode_exact_base64(public_key, 32);
    if (!key) {
        throw std::runtime_error("clé publique du build illisible (32 octets en base64 attendus)");
    }
    return *key;
}

void verify_launcher_signature(QByteArrayView bytes, const std::optional<QString>& signature,
                               const QString& public_key) {
    launcher_public_key(public_key);  // its own refusals first
    if (!signature || signature->isEmpty()) {
        throw std::runtime_error("signature absente");
    }
    switch (verify_ed25519(bytes, *signature, public_key)) {
        case SignatureVerdict::Valid: return;
        case SignatureVerdict::UnreadableKey:
            throw std::runtime_error("clé publique du build refusée par OpenSSL");
        case SignatureVerdict::UnreadableSignature:
            throw std::runtime_error("signature illisible (64 octets en base64 attendus)");
        case SignatureVerdict::Invalid: break;
    }
    throw std::runtime_error("signature invalide");
}
