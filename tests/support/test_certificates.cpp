#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* pointer) const { Free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;

void require(bool done, const char* what) {
    if (!done) {
        throw std::runtime_error(std::string("test certificates: ") + what);
    }
}

Key new_key() {
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "EC key");
    return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, value);
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    require(added == 1, "add extension");
}

// A certificate named `common_name` for `key`, signed by `issuer_key` (and named after
// `issuer`, or after itself when there is none).
Certificate new_certificate(const char* common_name, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuer_key, long serial) {
    Certificate certificate(X509_new());
    require(certificate != nullptr, "X509_new");
    X509* c = certificate.get();
    require(X509_set_version(c, 2) == 1, "version");
    require(ASN1_INTEGER_set(X509_get_serialNumber(c), serial) == 1, "serial");
    require(X509_gmtime_adj(X509_getm_notBefore(c), -60) != nullptr, "not before");
    require(X509_gmtime_adj(X509_getm_notAfter(c), 2L * 24 * 3600) != nullptr, "not after");
    require(X509_set_pubkey(c, key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(c);
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                                       0) == 1,
            "subject");
    require(X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1,
            "issuer");
    X509* extension_issuer = issuer != nullptr ? issuer : c;
    if (issuer == nullptr) {
        add_extension(c, extension_issuer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(c, extension_issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(c, extension_issuer, NID_subject_key_identifier, "hash");
    } else {
        add_extension(c, extension_issuer, NID_basic_constraints, "CA:FALSE");
        add_extension(c, extension_issuer, NID_subject_alt_name, "IP:127.0.0.1");
        add_extension(c, extension_issuer, NID_ext_key_usage, "serverAuth");
        add_extension(c, extension_issuer, NID_authority_key_identifier, "keyid");
    }
    require(X509_sign(c, issuer_key, EVP_sha256()) > 0, "sign");
    return certificate;
}

void write_pem(const QString& path, X509* certificate, EVP_PKEY* key) {
    const std::unique_ptr<BIO, Freer<BIO, BIO_free_all>> file(
        BIO_new_file(path.toLocal8Bit().constData(), "w"));
    require(file != nullptr, "open for writing");
    const bool written =
        certificate != nullptr
            ? PEM_write_bio_X509(file.get(), certificate) == 1
            : PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    require(written, "write PEM");
}

}  // namespace

void write_test_certificates(const QString& folder) {
    const Key ca_key = new_key();
    const Certificate ca =
        new_certificate("Vantrel Test CA", ca_key.get(), nullptr, ca_key.get(), 1);
    const Key server_key = new_key();
    const Certificate server =
        new_certificate("127.0.0.1", server_key.get(), ca.get(), ca_key.get(), 2);
    write_pem(folder + QStringLiteral("/ca.pem"), ca.get(), nullptr);
    write_pem(folder + QStringLiteral("/server.pem"), server.get(), nullptr);
    write_pem(folder + QStringLiteral("/server.key"), nullptr, server_key.get());
}
