#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class Buffer;
class PakFile;

// The native plug-ins a pack carries: folders whose names begin with "Plugins", each with a
// "Manifest.xml" that holds the publisher's certificate and, after the manifest text, the
// signatures of the plug-in's files. While a pack opens, each plug-in is checked and the files
// of an accepted one for this platform are written out to the plug-in folder, where the
// native plug-in loader finds them; the pack then stops serving them.
//
// A plug-in is accepted only with a valid certificate and a verified signature over every one
// of its files. A development setting (off by default) lets unsigned or unverifiable plug-ins
// through, except in an embedded client.
class NativePluginExtractor {
public:
    // The platform folder ("Contents/" + name + "/") whose files this build writes out; the
    // files of every other platform's folder are left in the pack. The one place that names it.
    static constexpr const char* kRunningPlatform = "Linux";
    // The most plug-in manifests of one pack that are read and checked, in stored order: a game
    // ships a handful of plug-ins, and each manifest is read whole (up to a megabyte) and digested.
    static constexpr u32 kMaxManifests = 64;

    // The plug-in step of an opening pack (mounted for the call): it leaves in pluginFolder
    // where the plug-ins are, or empties it when the pack has none.
    static void Run(PakFile& pack, const Array<u32>& manifestKeys, const String& gameName,
                    const String& gameFileExtension, String& pluginFolder);

    // The development setting: unsigned or unverifiable plug-ins pass, except in an embedded
    // client (IsUnsignedAccepted tells whether they pass now).
    static void SetAllowUnsignedPlugins(bool on);
    static bool GetAllowUnsignedPlugins();
    static bool IsUnsignedAccepted();

    // The SHA-1 text of the bytes this process wrote to that path for an accepted plug-in
    // (System::NormalizeFilePath applied to the path first); false when it wrote none there.
    // The loader checks a plug-in's files against it before it runs them.
    static bool FindExtractedDigest(const String& path, String& digest);

private:
    struct Manifest;

    static void AppendIdentifierFolder(PakFile& pack, const String& gameName, const String& gameFileExtension,
                                       String& pluginFolder);
    static void HandleManifest(PakFile& pack, u32 manifestKey, const String& pluginFolder);
    static bool IsAccepted(PakFile& pack, Manifest& manifest);
    static void RecordExtractedDigest(const String& path, const Buffer& contents);
    static bool FindCertificate(Manifest& manifest);
    static bool CheckSignatureBlock(PakFile& pack, Manifest& manifest);
    static bool CheckRecord(PakFile& pack, Manifest& manifest, u32 keysAt, u32 keyCount, u32 signatureAt,
                            u32 signatureLength);
    static bool BuildSignedData(PakFile& pack, Manifest& manifest, u32 keysAt, u32 keyCount, Buffer& signedData);
    static bool AreAllFilesSigned(PakFile& pack, const Manifest& manifest);
    static bool AreAllNamesSafe(PakFile& pack, const String& folderPrefix);
    static void CollectFolderKeys(PakFile& pack, const String& folderPrefix, Array<u32>& keys);
    static void ExtractFiles(PakFile& pack, const String& folderPrefix, const String& pluginFolder);
    static bool IsForOtherPlatform(const String& target);
    static bool IsSafeEntryName(const String& name);
};

} // namespace Corvane::EngineCore
