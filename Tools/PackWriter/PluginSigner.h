#pragma once

// Signs the native plug-ins of a pack's files the way the pack reader checks them: each
// plug-in folder's manifest ("Plugins.../Manifest.xml") gets the publisher's certificate in its
// <certificate> element and, after its text, one signature record over the manifest's digest
// and the SHA-1 digests of every other file of its folder.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Tools {

class PluginSigner {
public:
    using File = std::pair<std::string, std::vector<std::uint8_t>>;

    // keyPEM: the publisher's private key; certificatePEM: its certificate, followed by the
    // intermediate certificates that link it to a trusted root, if any. False with a message
    // when they cannot be read or do not belong together.
    bool Load(const std::string& keyPEM, const std::string& certificatePEM, std::string& error);

    // Rewrites the manifest of every plug-in folder among the files (names relative to the
    // pack's root, with "/"). False with a message when a manifest cannot be signed.
    bool SignPlugins(std::vector<File>& files, std::string& error) const;

    // How many manifests the last SignPlugins signed.
    std::size_t GetSignedCount() const { return signedCount; }

    ~PluginSigner();

private:
    bool SignManifest(std::vector<File>& files, std::size_t manifest, std::string& error) const;

    void* key = nullptr; // EVP_PKEY
    std::string certificateBody; // Base64 of the certificates' DER forms, one after another
    mutable std::size_t signedCount = 0;
};

} // namespace Corvane::Tools
