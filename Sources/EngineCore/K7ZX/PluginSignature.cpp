#include "EngineCore/K7ZX/PluginSignature.h"

#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>

namespace Corvane::EngineCore {

namespace {
constexpr const char* kBeginLine = "-----BEGIN CERTIFICATE-----";
constexpr const char* kEndLine = "-----END CERTIFICATE-----";

String& TrustedCertificates()
{
    static String pem(KernelSettings::kBuiltInPluginTrustRoots);
    return pem;
}

// What the verifier may let through, handed to its callback.
struct Leniency {
    bool acceptExpired;
    bool acceptSelfSigned;
};

int ExData()
{
    static const int index = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int VerifyCallback(int ok, X509_STORE_CTX* context)
{
    if (ok)
        return 1;
    const auto* leniency = static_cast<const Leniency*>(X509_STORE_CTX_get_ex_data(context, ExData()));
    int error = X509_STORE_CTX_get_error(context);
    if (error == X509_V_ERR_CERT_HAS_EXPIRED && leniency->acceptExpired)
        return 1;
    bool selfSigned = error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN;
    return selfSigned && leniency->acceptSelfSigned ? 1 : 0;
}

X509* ParseCertificate(const String& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.GetBuffer(), static_cast<int>(pem.GetCharacterCount()));
    if (bio == nullptr)
        return nullptr;
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return certificate;
}

bool HasPEMCertificateLines(const String& text)
{
    if (text.GetCharacterCount() < 2 || !text.StartsWith(kBeginLine))
        return false;
    String trimmed(text);
    trimmed.TrimRight("\r\n");
    return trimmed.EndsWith(kEndLine);
}

X509_STORE* BuildTrustStore()
{
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr)
        return nullptr;
    const String& pem = TrustedCertificates();
    BIO* bio = BIO_new_mem_buf(pem.GetBuffer(), static_cast<int>(pem.GetCharacterCount()));
    if (bio != nullptr) {
        while (X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(store, root);
            X509_free(root);
        }
        BIO_free(bio);
    }
    ERR_clear_error();
    X509_STORE_set_verify_cb(store, VerifyCallback);
    return store;
}

void WarnWithOpenSSLError()
{
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    Log::WarningF(LogCategory::Debug, "%s", text);
    ERR_clear_error();
}
} // namespace

void PluginSignature::SetTrustedCertificates(const String& pem) { TrustedCertificates() = pem; }

const String& PluginSignature::GetTrustedCertificates() { return TrustedCertificates(); }

bool ValidatePluginCertificate(const String& certificate, bool acceptExpired, bool acceptSelfSigned)
{
    if (!HasPEMCertificateLines(certificate))
        return false;
    X509* subject = ParseCertificate(certificate);
    if (subject == nullptr) {
        WarnWithOpenSSLError();
        return false;
    }
    X509_STORE* store = BuildTrustStore();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    Leniency leniency{acceptExpired, acceptSelfSigned};
    bool valid = false;
    if (store != nullptr && context != nullptr && X509_STORE_CTX_init(context, store, subject, nullptr) == 1) {
        X509_STORE_CTX_set_ex_data(context, ExData(), &leniency);
        valid = X509_verify_cert(context) == 1;
        if (!valid)
            Log::WarningF(LogCategory::Debug, "%s",
                          X509_verify_cert_error_string(X509_STORE_CTX_get_error(context)));
    }
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    X509_free(subject);
    ERR_clear_error();
    return valid;
}

bool VerifyPluginSignature(const String& certificate, const Buffer& signature, const Buffer& signedData)
{
    if (signature.GetLength() == 0 || signedData.GetLength() == 0)
        return false;
    X509* subject = ParseCertificate(certificate);
    if (subject == nullptr) {
        ERR_clear_error();
        return false;
    }
    EVP_PKEY* key = X509_get0_pubkey(subject);
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    bool verified = key != nullptr && digest != nullptr &&
                    EVP_DigestVerifyInit(digest, nullptr, EVP_sha1(), nullptr, key) == 1 &&
                    EVP_DigestVerify(digest, signature.GetData(), signature.GetLength(), signedData.GetData(),
                                     signedData.GetLength()) == 1;
    if (!verified)
        WarnWithOpenSSLError();
    EVP_MD_CTX_free(digest);
    X509_free(subject);
    ERR_clear_error();
    return verified;
}

} // namespace Corvane::EngineCore
