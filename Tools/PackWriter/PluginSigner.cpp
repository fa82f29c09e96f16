/*
 * Signs plug-in manifests held in memory. Load takes a private key and its certificates and must
 * succeed before SignPlugins is called. SignPlugins looks for manifests in the file list and
 * rewrites each in place: the XML text with the certificates put in, then a binary block with a
 * CRC for each other file name in the folder, then the signature. What is signed is the digest of
 * the manifest text followed by the digests of those files, so a change to any of them no longer
 * matches the signature.
 */
#include "PluginSigner.h"

#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>

namespace Corvane::Tools {

namespace {

namespace EC = Corvane::EngineCore;

// sizeof counts the terminator too, hence the - 1 where the marker's length is needed.
constexpr const char kEndMarker[] = "</manifest>";
constexpr std::uint32_t kSignedRecordType = 7;
// The pack reader leaves the signature's first bytes as they are and unscrambles from here.
constexpr std::size_t kScrambledSignatureStart = 5;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::string Sha1Text(const std::vector<std::uint8_t>& bytes)
{
    return EC::SHA1::Compute(static_cast<EC::u32>(bytes.size()), bytes.data()).GetBuffer();
}

// "Plugins/Foo/FooManifest.xml" passes. So does "PluginsManifest.xml", which SignManifest then
// refuses because it has no folder. The length test must come before compare, since the
// subtraction would wrap on a shorter name.
bool IsManifest(const std::string& name)
{
    const std::string suffix = "Manifest.xml";
    return name.rfind("Plugins", 0) == 0 && name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// The signer owns the key; freeing null is allowed, so a signer that was never loaded needs no
// test.
PluginSigner::~PluginSigner() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key)); }

// The new key and certificates replace the old ones only after every check has passed, so a failed
// Load leaves an earlier pair in use.
bool PluginSigner::Load(const std::string& keyPEM, const std::string& certificatePEM, std::string& error)
{
    // The BIO reads the string in place without copying it, so keyPEM must outlive it.
    BIO* keyText = BIO_new_mem_buf(keyPEM.data(), static_cast<int>(keyPEM.size()));
    EVP_PKEY* privateKey = keyText != nullptr ? PEM_read_bio_PrivateKey(keyText, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(keyText);
    if (privateKey == nullptr) {
        error = "the key is not a PEM private key";
        return false;
    }
    std::vector<std::uint8_t> der;
    X509* signer = nullptr;
    BIO* certificates = BIO_new_mem_buf(certificatePEM.data(), static_cast<int>(certificatePEM.size()));
    // Collects the certificates in file order as one run of DER bytes. A read that finds no
    // further certificate ends the loop. The first certificate is kept for the key check below and
    // the others are freed at once.
    while (certificates != nullptr) {
        X509* certificate = PEM_read_bio_X509(certificates, nullptr, nullptr, nullptr);
        if (certificate == nullptr)
            break;
        // A null pointer makes i2d_X509 allocate the buffer, which is why it is given back with
        // OPENSSL_free.
        unsigned char* out = nullptr;
        const int length = i2d_X509(certificate, &out);
        if (length > 0)
            der.insert(der.end(), out, out + length);
        OPENSSL_free(out);
        if (signer == nullptr)
            signer = certificate;
        else
            X509_free(certificate);
    }
    BIO_free(certificates);
    const bool matches = signer != nullptr && X509_check_private_key(signer, privateKey) == 1;
    X509_free(signer);
    if (!matches) {
        EVP_PKEY_free(privateKey);
        error = signer == nullptr ? "the certificate file holds no PEM certificate"
                                  : "the key does not belong to the first certificate";
        return false;
    }
    // Base64 takes 4 characters for each 3 bytes begun, plus the terminator EVP_EncodeBlock
    // writes: 1000 bytes need 4 * 334 + 1 = 1337. The returned length leaves the terminator out,
    // so the resize drops it.
    std::string body(4 * ((der.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(body.data()), der.data(),
                                        static_cast<int>(der.size()));
    body.resize(static_cast<std::size_t>(written));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key));
    key = privateKey;
    certificateBody = body;
    return true;
}

// Stops at the first manifest that fails and puts its name before the error. Manifests signed
// before it stay rewritten in files, and signedCount tells how many there are.
bool PluginSigner::SignPlugins(std::vector<File>& files, std::string& error) const
{
    signedCount = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!IsManifest(files[i].first))
            continue;
        if (!SignManifest(files, i, error)) {
            error = files[i].first + ": " + error;
            return false;
        }
        ++signedCount;
    }
    return true;
}

bool PluginSigner::SignManifest(std::vector<File>& files, std::size_t manifest, std::string& error) const
{
    const std::string name = files[manifest].first;
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        error = "a manifest must lie in a plug-in folder";
        return false;
    }
    // The slash is kept so that "Plugins/Foo/" doesn't also match the files of "Plugins/FooBar/".
    const std::string folder = name.substr(0, slash + 1);

    // The XML text alone: a signature block left by an earlier signing is dropped.
    const std::vector<std::uint8_t>& old = files[manifest].second;
    std::string text(old.begin(), old.end());
    const std::size_t end = text.find(kEndMarker);
    if (end == std::string::npos || end == 0) {
        error = "no </manifest> end marker";
        return false;
    }
    text.resize(end + sizeof(kEndMarker) - 1);

    // The certificate element carries this publisher's certificate.
    const std::string element = "<certificate>" + certificateBody + "</certificate>";
    // An existing element is replaced whole, so signing again doesn't pile up certificates; 14 is
    // the length of "</certificate>". Without one, the new element goes just before the first
    // "</plugin>".
    const std::size_t open = text.find("<certificate");
    if (open != std::string::npos) {
        const std::size_t close = text.find("</certificate>", open);
        if (close == std::string::npos) {
            error = "a <certificate> element without its end";
            return false;
        }
        text.replace(open, close + 14 - open, element);
    } else {
        const std::size_t plugin = text.find("</plugin>");
        if (plugin == std::string::npos) {
            error = "no </plugin> to put the certificate in";
            return false;
        }
        text.insert(plugin, element);
    }
    // The digest covers the end marker and the one byte after it.
    text += "\n";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const std::string digest = Sha1Text(bytes);

    std::vector<const File*> signedFiles;
    // Takes in subfolders as well. The manifest is left out because its own digest opens the
    // signed data.
    for (const File& file : files)
        if (file.first != name && file.first.rfind(folder, 0) == 0)
            signedFiles.push_back(&file);
    if (signedFiles.empty()) {
        error = "the plug-in folder holds no file besides its manifest";
        return false;
    }
    // Sorting by name makes the result independent of the order of files. The name CRCs and the
    // content digests are then added in one loop, so both lists run in the same order.
    std::sort(signedFiles.begin(), signedFiles.end(), [](const File* a, const File* b) { return a->first < b->first; });
    std::string signedData = digest;
    // Three 32-bit numbers and one CRC per file stand between the text and the signature: 20 bytes
    // for two files. The digests are signed but not written.
    PutU32(bytes, 1);
    PutU32(bytes, kSignedRecordType);
    PutU32(bytes, static_cast<std::uint32_t>(signedFiles.size()));
    for (const File* file : signedFiles) {
        PutU32(bytes, EC::Crc32::ComputeString(file->first.c_str(), 0));
        signedData += Sha1Text(file->second);
    }

    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(signedData.data());
    bool signedOK = context != nullptr &&
                    EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, static_cast<EVP_PKEY*>(key)) == 1 &&
                    EVP_DigestSign(context, nullptr, &length, data, signedData.size()) == 1;
    std::vector<std::uint8_t> signature(length);
    signedOK = signedOK && EVP_DigestSign(context, signature.data(), &length, data, signedData.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signedOK) {
        error = "the key could not sign";
        return false;
    }
    signature.resize(length);
    // Derived from the digest of the manifest text and a kernel constant, so it changes with the
    // text and needs no field of its own.
    const std::uint32_t mask =
        EC::Crc32::ComputeString(digest.c_str(), 0) & EC::KernelSettings::kPluginSignatureKeyMask;
    for (std::size_t i = kScrambledSignatureStart; i < signature.size(); ++i)
        signature[i] ^= static_cast<std::uint8_t>(mask >> (8 * ((i - kScrambledSignatureStart) % 4)));
    bytes.insert(bytes.end(), signature.begin(), signature.end());
    // The manifest is replaced as the last step, so every failure above leaves it as it was.
    files[manifest].second = std::move(bytes);
    return true;
}

} // namespace Corvane::Tools
