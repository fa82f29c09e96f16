/*
 * Uses OpenSSL to decide whether a plug-in's certificate leads to a trusted root and whether a
 * signature was made with that certificate's key. ValidatePluginCertificate builds a new store
 * from the trust setting on each call and lets VerifyCallback excuse the accepted faults.
 * PluginSignatureFitsKey and VerifyPluginSignature parse the certificate again and look only at
 * its key, so trust has to be asked for separately. The setting is shared between threads under
 * trustedLock. Checks that got as far as OpenSSL empty its error queue before they return.
 */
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
#include <mutex>

// OpenSSL initialises itself once per process and frees its tables at exit; the checks never
// load or unload its global tables, which the HTTPS thread uses at the same time.
namespace Corvane::EngineCore {

namespace {
constexpr const char* kBeginLine = "-----BEGIN CERTIFICATE-----";
constexpr const char* kEndLine = "-----END CERTIFICATE-----";

// The trust-root setting. Packs may be opened off the main thread while the setting changes.
std::mutex trustedLock;

// Returns a reference to the shared string, so a caller must hold trustedLock for as long as it
// uses it, the first call that builds it included.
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

// The slot under which a Leniency pointer is attached to a verification context. It is reserved
// once and kept, since each request to OpenSSL would reserve another.
int ExData()
{
    static const int index = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// OpenSSL calls this for each step of the verification, with `ok` zero when it found a fault.
// Returning 1 excuses that fault and the verification goes on, so a later fault brings another
// call and is judged by itself: accepting expiry does not excuse a missing issuer.
int VerifyCallback(int ok, X509_STORE_CTX* context)
{
    if (ok)
        return 1;
    const auto* leniency = static_cast<const Leniency*>(X509_STORE_CTX_get_ex_data(context, ExData()));
    int error = X509_STORE_CTX_get_error(context);
    if (error == X509_V_ERR_CERT_HAS_EXPIRED && leniency->acceptExpired)
        return 1;
    // This error is reported when the certificate under test is itself self-signed and not
    // trusted; a self-signed certificate further up the chain has another code and stays refused.
    return error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT && leniency->acceptSelfSigned ? 1 : 0;
}

bool IsBase64Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The certificate with its Base64 body in lines of 64 characters, whatever lines it came in
// (a manifest may carry the body on one line).
String RewrapPEM(const String& pem)
{
    const char* text = pem.GetBuffer();
    const u32 headerLength = static_cast<u32>(std::strlen(kBeginLine));
    const u32 footerAt = pem.FindLast(kEndLine);
    // Text without both markers in order is returned unchanged, and the PEM reader decides about
    // it.
    if (!pem.StartsWith(kBeginLine) || footerAt == kInvalidIndex || footerAt < headerLength)
        return pem;
    String wrapped(kBeginLine);
    wrapped.Append("\n");
    u32 column = 0;
    for (u32 i = headerLength; i < footerAt; ++i) {
        if (IsBase64Space(text[i]))
            continue;
        wrapped.Append(text[i]);
        // A body of 100 characters becomes lines of 64 and 36. With 128 the column is back at 0
        // after the second line, so no blank line is put before the end marker.
        if (++column == 64) {
            wrapped.Append("\n");
            column = 0;
        }
    }
    if (column != 0)
        wrapped.Append("\n");
    wrapped.Append(kEndLine).Append("\n");
    return wrapped;
}

// The certificate's body is the DER form of the signing certificate, optionally followed by
// the DER forms of the intermediate certificates that link it to a trusted root: a manifest's
// one certificate field carries the whole chain, and a reader that takes only the first
// certificate still finds the signer. The intermediates go to `chain` when it is given.
X509* ParseCertificate(const String& pem, STACK_OF(X509)** chain = nullptr)
{
    const String wrapped = RewrapPEM(pem);
    // The BIO reads the string's memory without copying it, so `wrapped` must outlive the BIO.
    BIO* bio = BIO_new_mem_buf(wrapped.GetBuffer(), static_cast<int>(wrapped.GetCharacterCount()));
    if (bio == nullptr)
        return nullptr;
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    X509* subject = nullptr;
    if (PEM_read_bio(bio, &name, &header, &data, &length) == 1 && std::strcmp(name, "CERTIFICATE") == 0) {
        const unsigned char* cursor = data;
        // d2i_X509 moves the cursor past the certificate it read, so whatever lies between the
        // cursor and the end of the data is the next intermediate. The caller owns the returned
        // certificate.
        subject = d2i_X509(nullptr, &cursor, length);
        while (subject != nullptr && chain != nullptr && cursor < data + length) {
            X509* intermediate = d2i_X509(nullptr, &cursor, data + length - cursor);
            // Bytes that do not parse end the list; the signer and the intermediates read so far
            // are kept.
            if (intermediate == nullptr)
                break;
            // The stack is made only when there is an intermediate to hold, so the caller's
            // pointer stays null for a lone certificate. Once pushed, a certificate belongs to the
            // stack and is freed with it.
            if (*chain == nullptr)
                *chain = sk_X509_new_null();
            if (*chain == nullptr || sk_X509_push(*chain, intermediate) == 0) {
                X509_free(intermediate);
                break;
            }
        }
    }
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    BIO_free(bio);
    return subject;
}

bool HasPEMCertificateLines(const String& text)
{
    if (text.GetCharacterCount() < 2 || !text.StartsWith(kBeginLine))
        return false;
    // Line ends after the end marker are tolerated, but other trailing text is not, nor is
    // anything before the begin marker.
    String trimmed(text);
    trimmed.TrimRight("\r\n");
    return trimmed.EndsWith(kEndLine);
}

// Each trusted certificate of the setting in turn; one that does not parse is skipped.
X509_STORE* BuildTrustStore()
{
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr)
        return nullptr;
    String pem;
    {
        // The setting is copied so that the lock is not held during parsing.
        std::lock_guard<std::mutex> guard(trustedLock);
        pem = TrustedCertificates();
    }
    const u32 footerLength = static_cast<u32>(std::strlen(kEndLine));
    u32 index = 0;
    for (u32 start = pem.FindFirst(kBeginLine); start != kInvalidIndex; ++index) {
        u32 end = pem.FindFirst(kEndLine, start);
        // A certificate without an end marker takes the rest of the text.
        if (end == kInvalidIndex)
            end = pem.GetCharacterCount();
        else
            end += footerLength;
        String one;
        one.AppendBytes(end - start, pem.GetBuffer() + start);
        one.Append("\n");
        // The index also counts skipped certificates, so the number in the warning is the position
        // in the setting, starting at 0.
        X509* root = ReadPEMCertificate(one.GetBuffer(), nullptr);
        if (root == nullptr || X509_STORE_add_cert(store, root) != 1)
            Log::WarningF(LogCategory::None, "Ignored invalid certificate (%d) while creating store", int(index));
        // The store holds its own reference to an added certificate, so this one is released in
        // both cases.
        X509_free(root);
        start = end < pem.GetCharacterCount() ? pem.FindFirst(kBeginLine, end) : kInvalidIndex;
    }
    ERR_clear_error();
    // A context takes its callback from the store when it is initialised, so the callback is set
    // here, before any context uses the store.
    X509_STORE_set_verify_cb(store, VerifyCallback);
    return store;
}

void WarnWithOpenSSLError()
{
    char text[256];
    // Takes the oldest queued error, the one nearest the cause, and drops the rest.
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    Log::WarningF(LogCategory::Debug, "%s", text);
    ERR_clear_error();
}
} // namespace

void PluginSignature::SetTrustedCertificates(const String& pem)
{
    std::lock_guard<std::mutex> guard(trustedLock);
    TrustedCertificates() = pem;
}

String PluginSignature::GetTrustedCertificates()
{
    std::lock_guard<std::mutex> guard(trustedLock);
    return TrustedCertificates();
}

X509* ReadPEMCertificate(const char* text, const char* secondPart)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr)
        return nullptr;
    // The two parts are joined with nothing between them, so any line break needed there must be
    // in the text itself.
    BIO_puts(bio, text);
    if (secondPart != nullptr && secondPart[0] != '\0')
        BIO_puts(bio, secondPart);
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return certificate;
}

bool ValidatePluginCertificate(const String& certificate, bool acceptExpired, bool acceptSelfSigned)
{
    if (!HasPEMCertificateLines(certificate))
        return false;
    STACK_OF(X509)* chain = nullptr;
    X509* subject = ParseCertificate(certificate, &chain);
    if (subject == nullptr) {
        WarnWithOpenSSLError();
        return false;
    }
    X509_STORE* store = BuildTrustStore();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    Leniency leniency{acceptExpired, acceptSelfSigned};
    bool valid = false;
    if (store != nullptr && context != nullptr && X509_STORE_CTX_init(context, store, subject, chain) == 1) {
        // Must follow the initialisation, which resets the context's attached data. The context
        // keeps only the pointer, so `leniency` has to live until the verification is over.
        X509_STORE_CTX_set_ex_data(context, ExData(), &leniency);
        valid = X509_verify_cert(context) == 1;
        if (!valid)
            Log::WarningF(LogCategory::Debug, "%s",
                          X509_verify_cert_error_string(X509_STORE_CTX_get_error(context)));
    }
    // The context only borrows the subject and the chain, so it is freed before them. These calls
    // accept null, which covers a store or context that could not be created and an empty chain.
    X509_STORE_CTX_free(context);
    X509_STORE_free(store);
    X509_free(subject);
    sk_X509_pop_free(chain, X509_free);
    ERR_clear_error();
    return valid;
}

bool PluginSignatureFitsKey(const String& certificate, unsigned signatureLength)
{
    X509* subject = ParseCertificate(certificate);
    if (subject == nullptr) {
        ERR_clear_error();
        return false;
    }
    // The key belongs to the certificate and is not freed separately.
    EVP_PKEY* key = X509_get0_pubkey(subject);
    const int most = key != nullptr ? EVP_PKEY_get_size(key) : 0;
    bool fits = most > 0 && signatureLength > 0 && signatureLength <= static_cast<unsigned>(most);
    // RSA signatures have one fixed length, others may vary: a 2048-bit RSA key takes exactly 256
    // bytes, while a P-256 key takes anything from 1 to 72.
    if (fits && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
        fits = signatureLength == static_cast<unsigned>(most);
    X509_free(subject);
    ERR_clear_error();
    return fits;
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
    // Each step runs only when the one before succeeded. The results are compared with 1 because
    // OpenSSL reports a mismatch as 0 but some errors as negative numbers, which would count as
    // true.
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
