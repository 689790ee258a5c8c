#pragma once

#include <QByteArrayView>
#include <QString>

struct evp_pkey_st;

// The publisher's Ed25519 key pair, which signs a new launcher's exact bytes.
class SigningKey {
public:
    SigningKey();                                  // a fresh key
    explicit SigningKey(const QString& pem_path);  // a PEM private key; throws when unreadable
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // Writes the private key as unencrypted PKCS#8 PEM, readable by its owner only. Refuses
    // to replace an existing file: a lost key cannot sign for the launchers already out.
    void save(const QString& pem_path) const;
    // The raw 32-byte public key in standard base64 (VANTREL_LAUNCHER_PUBLIC_KEY's form).
    QString public_key() const;
    // The 64-byte pure Ed25519 signature of `bytes` in standard base64 with padding
    // (signature_launcher's form).
    QString sign(QByteArrayView bytes) const;

private:
    evp_pkey_st* key_ = nullptr;
};
