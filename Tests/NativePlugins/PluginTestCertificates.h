#pragma once

// Keys and certificates made for a test run with OpenSSL: a trusted test root, a publisher it
// certifies, an expired publisher it certifies, a self-signed publisher and one certified by a
// root nobody trusts; PEM texts and SHA-1 signatures made with them.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PluginTestCertificates {

using Bytes = std::vector<std::uint8_t>;

// A key and its certificate.
struct Publisher {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

inline void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for a new 1024-bit key (128-byte signatures), issued by `issuer` or by itself,
// valid from `fromDays` to `toDays` days from now.
inline Publisher MakePublisher(const char* name, const Publisher* issuer, long fromDays, long toDays, bool authority)
{
    static long serial = 1;
    Publisher made;
    made.key = EVP_RSA_gen(1024);
    made.certificate = X509_new();
    X509_set_version(made.certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made.certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(made.certificate), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(made.certificate), toDays * 86400);
    X509_NAME* subject = X509_get_subject_name(made.certificate);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509* issuerCertificate = issuer != nullptr ? issuer->certificate : made.certificate;
    X509_set_issuer_name(made.certificate, X509_get_subject_name(issuerCertificate));
    X509_set_pubkey(made.certificate, made.key);
    if (authority) {
        AddExtension(made.certificate, issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(made.certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    X509_sign(made.certificate, issuer != nullptr ? issuer->key : made.key, EVP_sha256());
    return made;
}

inline std::string ToPEM(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

// The Base64 lines between the PEM begin and end lines.
inline std::string PEMBody(X509* certificate)
{
    std::string pem = ToPEM(certificate);
    size_t start = pem.find('\n') + 1;
    return pem.substr(start, pem.find("-----END") - start);
}

// One PEM text whose Base64 body is the DER forms of the certificates one after another.
inline std::string ChainPEM(const std::vector<X509*>& certificates)
{
    Bytes der;
    for (X509* certificate : certificates) {
        unsigned char* out = nullptr;
        int length = i2d_X509(certificate, &out);
        der.insert(der.end(), out, out + length);
        OPENSSL_free(out);
    }
    std::string body(4 * ((der.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(body.data()), der.data(), static_cast<int>(der.size()));
    body.resize(static_cast<size_t>(written));
    return "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----\n";
}

inline Bytes Sign(EVP_PKEY* key, const std::string& data)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, key);
    EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    Bytes signature(length);
    EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const std::uint8_t*>(data.data()),
                   data.size());
    EVP_MD_CTX_free(context);
    signature.resize(length);
    return signature;
}

struct Credentials {
    Publisher root = MakePublisher("Test Root", nullptr, -1, 3650, true);
    Publisher valid = MakePublisher("Publisher", &root, -1, 365, false);
    Publisher expired = MakePublisher("Old Publisher", &root, -30, -1, false);
    Publisher selfSigned = MakePublisher("Self", nullptr, -1, 365, false);
    Publisher otherRoot = MakePublisher("Other Root", nullptr, -1, 3650, true);
    Publisher foreign = MakePublisher("Stranger", &otherRoot, -1, 365, false);
    Publisher intermediate = MakePublisher("Intermediate", &root, -1, 3650, true);
    Publisher chained = MakePublisher("Chained Publisher", &intermediate, -1, 365, false);

    ~Credentials()
    {
        for (Publisher* p : {&root, &valid, &expired, &selfSigned, &otherRoot, &foreign, &intermediate, &chained}) {
            X509_free(p->certificate);
            EVP_PKEY_free(p->key);
        }
    }
};

inline Credentials& TestCredentials()
{
    static Credentials credentials;
    return credentials;
}

} // namespace PluginTestCertificates
