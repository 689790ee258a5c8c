#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The decoded bytes when `text` is the canonical standard base64 of exactly `size` bytes
// (alphabet, padding, no white space); otherwise nothing.
std::optional<QByteArray> decode_exact_base64(const QString& text, qsizetype size);

// What a pure Ed25519 check of `bytes` found. `public_key` is the raw 32-byte key, `signature`
// the 64-byte signature, both as decode_exact_base64 takes them.
enum class SignatureVerdict {
    Valid,
    UnreadableKey,        // no 32 bytes of such base64, or a key OpenSSL refuses
    UnreadableSignature,  // no 64 bytes of such base64
    Invalid,              // well formed, but not made by that key over these bytes
};
SignatureVerdict verify_ed25519(QByteArrayView bytes, const QString& signature,
                                const QString& public_key);
