#pragma once

typedef struct x509_st X509;

namespace Corvane::EngineCore {

class Buffer;
class String;

// The checks of a native plug-in's publisher certificate and signatures.
class PluginSignature {
public:
    // Bytes a manifest's certificate field may hold: a publisher certificate and the
    // intermediates that link it to a root take a few KiB as Base64; a longer field is refused
    // before it is read.
    static constexpr unsigned kMaxCertificateFieldLength = 64u << 10;

    // The trusted certificates, as PEM text (any number of certificates). The default is
    // the built-in list.
    static void SetTrustedCertificates(const String& pem);
    static String GetTrustedCertificates();
};

// One PEM certificate read from the text followed by the second part (when not empty), or
// null. The caller frees it with X509_free.
X509* ReadPEMCertificate(const char* text, const char* secondPart);

// True when the PEM certificate (its Base64 body in lines of any length) verifies against the trusted certificates, or when its only
// fault is an expiry that is accepted or a self-signature that is accepted; other faults are
// logged with the verifier's description.
bool ValidatePluginCertificate(const String& certificate, bool acceptExpired, bool acceptSelfSigned);

// True exactly when the signature verifies over the SHA-1 digest of the signed data with the
// certificate's public key.
bool VerifyPluginSignature(const String& certificate, const Buffer& signature, const Buffer& signedData);

// True when a signature of that many bytes can be one made with the certificate's key: exactly
// an RSA key's modulus, at most another key's largest. Costs no signed byte: it is asked before
// the signed files are read and digested.
bool PluginSignatureFitsKey(const String& certificate, unsigned signatureLength);

} // namespace Corvane::EngineCore
