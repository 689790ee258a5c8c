#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The raw 32 bytes of the build's key `public_key` (base64). Throws std::runtime_error with a
// French description when the build has none or it is not such base64: such a build accepts no
// launcher, and need not fetch one.
QByteArray launcher_public_key(const QString& public_key);

// Checks that `bytes` are exactly what the publisher signed: `signature` is the version
// record's signature_launcher, a pure Ed25519 signature (64 bytes) in standard base64 with its
// padding; `public_key` the build's trusted key, the raw 32 bytes in the same base64.
// Throws std::runtime_error with a French description saying what is wrong: no key in this
// build, a key or a signature that is not such base64, no signature, or one that does not verify.
void verify_launcher_signature(QByteArrayView bytes, const std::optional<QString>& signature,
                               const QString& public_key);
