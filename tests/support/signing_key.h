#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>

struct evp_pkey_st;

// An Ed25519 key pair that signs as the publisher of a new launcher does.
class SigningKey {
public:
    SigningKey();                                  // a fresh key
    explicit SigningKey(const QString& pem_path);  // a PEM private key; throws when unreadable
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The raw 32-byte public key in standard base64 (the build setting's form).
    QString public_key() const;
    // The 64-byte signature of `bytes` in standard base64 (signature_launcher's form).
    QString sign(QByteArrayView bytes) const;

private:
    evp_pkey_st* key_ = nullptr;
};
