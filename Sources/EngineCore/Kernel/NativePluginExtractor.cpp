#include "EngineCore/Kernel/NativePluginExtractor.h"

#include "EngineCore/K7ZX/PluginSignature.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "EngineCore/LowLevel/System/System.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane::EngineCore {

namespace {
std::atomic<bool> allowUnsignedPlugins{false};

// Digests of the files written out for accepted plug-ins, by normalised path. Packs may open
// off the main thread while the loader reads this on it.
std::mutex extractedLock;
std::map<std::string, std::string>& ExtractedDigests()
{
    static std::map<std::string, std::string> digests;
    return digests;
}

constexpr const char kEndMarker[] = "</manifest>";
constexpr u32 kEndMarkerLength = sizeof(kEndMarker) - 1;
constexpr u32 kSignedRecordType = 7;
constexpr u32 kPlainSignatureLength = 128;
// The signature's first bytes are left as they are; the key starts at this byte.
constexpr u32 kScrambledSignatureStart = 5;
constexpr u8 kMinimumIdentifierVersion = 16;
// A manifest holds its text, a few certificates of at most 64 KiB and a signature per file: a
// megabyte is many times a real one. Each is read whole, searched and digested at the pack's open.
constexpr u32 kMaxManifestBytes = 1u << 20;
// What one manifest's signatures may make the engine read and digest, each listed file counted
// once: a plug-in's libraries for a few platforms. A record may list one key many times.
constexpr u64 kMaxSignedBytes = 256ull << 20;

// Every platform folder a plug-in may hold; which one is this platform's is told once, by
// NativePluginExtractor::kRunningPlatform.
constexpr const char* kPlatformFolders[] = {"Windows", "WinRT", "WP7",    "Mac",       "Linux", "XB360",
                                            "XB1",     "Symbian", "iOS",  "Wii",       "Angstrom", "Android",
                                            "PSP",     "Palm",    "PS3",  "PS4",       "PSVita", "NaCl",
                                            "Marmalade", "3DS",   "Bada", "Brew"};

u32 LoadU32(const u8* bytes) { return u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24; }

bool ReadEntry(PakFile& pack, const String& name, Buffer& into)
{
    u32 size = 0;
    return pack.OpenFile(name, &into, &size, 0, 0);
}

bool IsEmbedded() { return Kernel::GetInstance()->GetEmbeddedClient() != 0; }

// The path with every link and ".." resolved, when it exists.
bool ResolveExtractionPath(const char* path, std::string& resolved)
{
    char buffer[PATH_MAX];
    if (realpath(path, buffer) == nullptr)
        return false;
    resolved = buffer;
    return true;
}

// Writes the bytes to a new file beside the target and renames it over the target: a link or
// file planted at the target is replaced, never written through. The target's folder must
// lie inside the plug-ins folder once its links are resolved.
bool WriteExtractedFile(const String& pluginFolder, const String& target, const Buffer& contents)
{
    const String folder = target.GetPathDirectory(true, true);
    if (!System::CreateDirectoryRecursive(folder))
        return false;
    std::string root;
    std::string resolvedFolder;
    if (!ResolveExtractionPath(pluginFolder.GetBuffer(), root) || !ResolveExtractionPath(folder.GetBuffer(), resolvedFolder) ||
        (resolvedFolder != root && resolvedFolder.rfind(root + "/", 0) != 0))
        return false;
    std::string temporary = std::string(target.GetBuffer()) + ".XXXXXX";
    int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const u8* bytes = contents.GetData();
    u32 written = 0;
    while (written < contents.GetLength()) {
        ssize_t step = write(descriptor, bytes + written, contents.GetLength() - written);
        if (step <= 0)
            break;
        written += static_cast<u32>(step);
    }
    bool complete = written == contents.GetLength() && fchmod(descriptor, 0644) == 0;
    complete = close(descriptor) == 0 && complete;
    if (!complete || rename(temporary.c_str(), target.GetBuffer()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace

// The manifest being checked, and what the checks learnt of it.
struct NativePluginExtractor::Manifest {
    String name;
    String folderPrefix; // the plug-in folder with its "/"
    Buffer bytes;
    u32 endMarker = 0;
    String digest;
    String certificate;
    bool attributeForm = false;
    // Entry keys covered by a verified signature.
    Array<u32> signedKeys;
    // The digest text of each signed file read so far, by key: a file is read once however
    // many times the records list it.
    std::map<u32, std::string> fileDigests;
    u64 digestedBytes = 0;
};

void NativePluginExtractor::SetAllowUnsignedPlugins(bool on) { allowUnsignedPlugins.store(on); }

bool NativePluginExtractor::GetAllowUnsignedPlugins() { return allowUnsignedPlugins.load(); }

bool NativePluginExtractor::IsUnsignedAccepted() { return allowUnsignedPlugins.load() && !IsEmbedded(); }

bool NativePluginExtractor::FindExtractedDigest(const String& path, String& digest)
{
    String normalized(path);
    System::NormalizeFilePath(normalized);
    std::lock_guard<std::mutex> guard(extractedLock);
    auto found = ExtractedDigests().find(normalized.GetBuffer());
    if (found == ExtractedDigests().end())
        return false;
    digest = found->second.c_str();
    return true;
}

void NativePluginExtractor::RecordExtractedDigest(const String& path, const Buffer& contents)
{
    String normalized(path);
    System::NormalizeFilePath(normalized);
    String digest = SHA1::Compute(contents.GetLength(), contents.GetData());
    std::lock_guard<std::mutex> guard(extractedLock);
    ExtractedDigests()[normalized.GetBuffer()] = digest.GetBuffer();
}

void NativePluginExtractor::Run(PakFile& pack, const Array<u32>& manifestKeys, const String& gameName,
                                const String& gameFileExtension, String& pluginFolder)
{
    if (manifestKeys.IsEmpty()) {
        pluginFolder.Empty();
        return;
    }
    AppendIdentifierFolder(pack, gameName, gameFileExtension, pluginFolder);
    const u32 count = manifestKeys.GetCount();
    const char* packPath = pack.GetPath().GetBuffer();
    if (count > kMaxManifests && LogBudget::Game().Admit(LogBudget::LongQuoteLength(packPath) + 128))
        Log::WarningF(LogCategory::None,
                      "Pack '%.*s%s' names %u plug-in manifests: only the first %u are read, the other plug-ins are refused",
                      LogBudget::LongQuoteLength(packPath), packPath, LogBudget::LongQuoteCut(packPath), count,
                      kMaxManifests);
    for (u32 i = 0; i < count && i < kMaxManifests; ++i)
        HandleManifest(pack, manifestKeys[i], pluginFolder);
    pluginFolder.Append("Plugins/");
}

// Games with an identifier keep their plug-ins in a folder of their own.
void NativePluginExtractor::AppendIdentifierFolder(PakFile& pack, const String& gameName,
                                                   const String& gameFileExtension, String& pluginFolder)
{
    if (!PakFile::GetExtractPlugins() || PakFile::GetExternalPlugins() || gameName.IsEmpty())
        return;
    String path("Games/");
    path.Append(gameName).Append(".").Append(gameFileExtension);
    Buffer game;
    if (!ReadEntry(pack, path, game) || game.GetLength() < 12)
        return;
    const u8* bytes = game.GetData();
    bool knownTag = bytes[4] == 'Q' && bytes[5] == 'v' && (bytes[6] == 'X' || bytes[6] == 'I' || bytes[6] == 'P');
    if (LoadU32(bytes) != 3 || !knownTag || bytes[7] < kMinimumIdentifierVersion)
        return;
    u32 identifier = LoadU32(bytes + 8);
    if (identifier != 0)
        pluginFolder.Append(String(identifier, 16)).Append("/");
}

void NativePluginExtractor::HandleManifest(PakFile& pack, u32 manifestKey, const String& pluginFolder)
{
    const PakFile::PakFileEntry* entry = pack.FindEntry(manifestKey);
    if (entry == nullptr)
        return;
    Manifest manifest;
    manifest.name = entry->name;
    u32 slash = manifest.name.FindLast("/");
    if (slash == kInvalidIndex) {
        Log::WarningF(LogCategory::None, "Native plug-in is invalid: %s is not in a plug-in folder",
                      manifest.name.GetBuffer());
        return;
    }
    manifest.folderPrefix.AppendBytes(slash + 1, manifest.name.GetBuffer());
    if (entry->unpackedSize > kMaxManifestBytes) {
        Log::WarningF(LogCategory::None, "Native plug-in is invalid: %s holds %u bytes, more than the %u a manifest may hold",
                      manifest.name.GetBuffer(), entry->unpackedSize, kMaxManifestBytes);
        return;
    }
    if (!ReadEntry(pack, manifest.name, manifest.bytes)) {
        Log::WarningF(LogCategory::None, "Failed to open native plug-in file: %s", manifest.name.GetBuffer());
        return;
    }
    // The digest covers the end marker and one byte more, which must be there.
    u32 end = manifest.bytes.FindData(kEndMarkerLength, kEndMarker, 0);
    if (end == kInvalidIndex || end == 0 || end + kEndMarkerLength + 1 > manifest.bytes.GetLength()) {
        Log::Warning(LogCategory::None, "Native plug-in is invalid: cannot find manifest end marker");
        return;
    }
    manifest.endMarker = end;
    manifest.digest = SHA1::Compute(end + kEndMarkerLength + 1, manifest.bytes.GetData());
    if (!IsAccepted(pack, manifest) || !AreAllNamesSafe(pack, manifest.folderPrefix))
        return;
    ExtractFiles(pack, manifest.folderPrefix, pluginFolder);
}

bool NativePluginExtractor::IsAccepted(PakFile& pack, Manifest& manifest)
{
    if (manifest.bytes.GetLength() <= manifest.endMarker + kEndMarkerLength + 3) {
        if (IsUnsignedAccepted())
            return true;
        Log::WarningF(LogCategory::None, "Failed to open plugin : %s is not signed.", manifest.name.GetBuffer());
        return false;
    }
    if (!FindCertificate(manifest))
        return false;
    return CheckSignatureBlock(pack, manifest) && AreAllFilesSigned(pack, manifest);
}

// The certificate's PEM body sits between "<certificate>" (or "<certificate ...>") and
// "</certificate>" in the manifest text.
bool NativePluginExtractor::FindCertificate(Manifest& manifest)
{
    const Buffer& bytes = manifest.bytes;
    u32 bodyStart;
    u32 plain = bytes.FindData(13, "<certificate>", 0);
    if (plain != kInvalidIndex && plain < manifest.endMarker) {
        bodyStart = plain + 13;
    } else {
        u32 open = bytes.FindData(12, "<certificate", 0);
        u32 close = open != kInvalidIndex ? bytes.FindData(1, ">", open) : kInvalidIndex;
        if (close == kInvalidIndex || close >= manifest.endMarker)
            return false;
        bodyStart = close + 1;
        manifest.attributeForm = true;
    }
    u32 bodyEnd = bytes.FindData(14, "</certificate>", bodyStart);
    if (bodyEnd == kInvalidIndex || bodyEnd > manifest.endMarker)
        return false;
    if (bodyEnd - bodyStart > PluginSignature::kMaxCertificateFieldLength) {
        Log::WarningF(LogCategory::None, "Failed to open plugin : %s holds a certificate longer than %u bytes.",
                      manifest.name.GetBuffer(), PluginSignature::kMaxCertificateFieldLength);
        return false;
    }
    String body;
    for (u32 i = bodyStart; i < bodyEnd; ++i)
        if (bytes.GetData()[i] != ' ')
            body.Append(static_cast<char>(bytes.GetData()[i]));
    if (body.IsEmpty())
        return false;
    if (!body.EndsWith("\n"))
        body.Append("\n");
    manifest.certificate = "-----BEGIN CERTIFICATE-----\n";
    manifest.certificate.Append(body).Append("-----END CERTIFICATE-----");
    return true;
}

// Walks the signature records after the manifest text; the walk stops at the first refusal.
// Every length is checked against the file: a record that does not fit refuses the plug-in.
bool NativePluginExtractor::CheckSignatureBlock(PakFile& pack, Manifest& manifest)
{
    const u8* bytes = manifest.bytes.GetData();
    u32 length = manifest.bytes.GetLength();
    u32 position = manifest.endMarker + kEndMarkerLength + 1;
    if (length - position < 4) {
        Log::Warning(LogCategory::None, "Native plug-in is invalid: truncated signature record");
        return false;
    }
    u32 recordCount = LoadU32(bytes + position);
    position += 4;
    for (u32 record = 0; record < recordCount; ++record) {
        if (length - position < 8) {
            Log::Warning(LogCategory::None, "Native plug-in is invalid: truncated signature record");
            return false;
        }
        u32 type = LoadU32(bytes + position);
        u32 keyCount = LoadU32(bytes + position + 4);
        u32 keysAt = position + 8;
        if (keyCount > (length - keysAt) / 4) {
            Log::Warning(LogCategory::None, "Native plug-in is invalid: truncated signature record");
            return false;
        }
        position = keysAt + keyCount * 4;
        u32 signatureLength;
        if (manifest.attributeForm) {
            if (length - position < 4 || LoadU32(bytes + position) > length - position - 4) {
                Log::Warning(LogCategory::None, "Native plug-in is invalid: truncated signature record");
                return false;
            }
            signatureLength = LoadU32(bytes + position);
            position += 4;
        } else if (record + 1 == recordCount) {
            signatureLength = length - position;
        } else {
            signatureLength = kPlainSignatureLength;
            if (length - position < signatureLength && position < length) {
                Log::Warning(LogCategory::None, "Native plug-in is invalid: truncated signature record");
                return false;
            }
        }
        if (type == kSignedRecordType && keyCount > 0 &&
            !CheckRecord(pack, manifest, keysAt, keyCount, position, signatureLength))
            return false;
        position = position < length ? position + signatureLength : length;
    }
    // Without one verified signature nothing vouches for the manifest itself.
    if (manifest.signedKeys.IsEmpty() && !IsUnsignedAccepted()) {
        Log::WarningF(LogCategory::None, "Failed to open plugin : %s holds no signature.", manifest.name.GetBuffer());
        return false;
    }
    return true;
}

// What needs no signed byte is checked first (the signature's place and form, the
// certificate): only a record that could verify has its files read and digested.
bool NativePluginExtractor::CheckRecord(PakFile& pack, Manifest& manifest, u32 keysAt, u32 keyCount,
                                        u32 signatureAt, u32 signatureLength)
{
    for (u32 i = 0; i < keyCount; ++i) {
        if (pack.FindEntry(LoadU32(manifest.bytes.GetData() + keysAt + 4 * i)) == nullptr) {
            Log::Warning(LogCategory::None, "Failed to open plugin : a signed file is missing");
            return false;
        }
    }
    u32 length = manifest.bytes.GetLength();
    if (signatureAt >= length || signatureLength == 0) {
        if (IsUnsignedAccepted())
            return true;
        Log::WarningF(LogCategory::None, "Failed to open plugin : %s holds no signature.", manifest.name.GetBuffer());
        return false;
    }
    bool lenient = IsUnsignedAccepted();
    if (!ValidatePluginCertificate(manifest.certificate, lenient, lenient)) {
        if (lenient)
            return true;
        Log::Warning(LogCategory::None, "Failed to open plugin : cannot validate certificate.");
        return false;
    }
    if (!PluginSignatureFitsKey(manifest.certificate, signatureLength)) {
        Log::Warning(LogCategory::None, "Failed to open plugin : cannot validate signature.");
        return false;
    }
    Buffer signedData;
    if (!BuildSignedData(pack, manifest, keysAt, keyCount, signedData))
        return false;
    Buffer signature;
    signature.AddData(signatureLength, manifest.bytes.GetData() + signatureAt);
    u32 mask = Crc32::ComputeString(manifest.digest.GetBuffer(), 0) & KernelSettings::kPluginSignatureKeyMask;
    const u8 key[4] = {u8(mask), u8(mask >> 8), u8(mask >> 16), u8(mask >> 24)};
    signature.XORRange(4, key, kScrambledSignatureStart, signatureLength, 0);

    if (!VerifyPluginSignature(manifest.certificate, signature, signedData)) {
        Log::Warning(LogCategory::None, "Failed to open plugin : cannot validate signature.");
        return false;
    }
    for (u32 i = 0; i < keyCount; ++i)
        manifest.signedKeys.Add(LoadU32(manifest.bytes.GetData() + keysAt + 4 * i));
    return true;
}

// The digest text, then the SHA-1 text of each signed file in the record's order. Each file is
// read once per manifest, the manifest's files at most kMaxSignedBytes in all, and a file's
// bytes are taken from the game budget while they are held (refused with the budget's line).
bool NativePluginExtractor::BuildSignedData(PakFile& pack, Manifest& manifest, u32 keysAt, u32 keyCount,
                                            Buffer& signedData)
{
    // The record's files not read yet, each once, are judged by their declared sizes first.
    std::map<u32, const PakFile::PakFileEntry*> unread;
    for (u32 i = 0; i < keyCount; ++i) {
        const u32 key = LoadU32(manifest.bytes.GetData() + keysAt + 4 * i);
        if (manifest.fileDigests.count(key) != 0 || unread.count(key) != 0)
            continue;
        const PakFile::PakFileEntry* entry = pack.FindEntry(key);
        if (entry == nullptr) {
            Log::Warning(LogCategory::None, "Failed to open plugin : a signed file is missing");
            return false;
        }
        unread.emplace(key, entry);
        manifest.digestedBytes += entry->unpackedSize;
    }
    if (manifest.digestedBytes > kMaxSignedBytes) {
        Log::WarningF(LogCategory::None, "Failed to open plugin : %s signs more than the %llu bytes a plug-in may hold",
                      manifest.name.GetBuffer(), static_cast<unsigned long long>(kMaxSignedBytes));
        return false;
    }
    signedData.AddData(manifest.digest.GetCharacterCount(), manifest.digest.GetBuffer());
    for (u32 i = 0; i < keyCount; ++i) {
        const u32 key = LoadU32(manifest.bytes.GetData() + keysAt + 4 * i);
        auto known = manifest.fileDigests.find(key);
        if (known == manifest.fileDigests.end()) {
            const PakFile::PakFileEntry* entry = unread.at(key);
            GameBudgetShare held;
            if (!held.Take(entry->unpackedSize, "Native plug-in file being verified"))
                return false;
            Buffer contents;
            std::string digest;
            // An unreadable file adds no digest: the signature then fails to verify.
            if (ReadEntry(pack, entry->name, contents))
                digest = SHA1::Compute(contents.GetLength(), contents.GetData()).GetBuffer();
            known = manifest.fileDigests.emplace(key, std::move(digest)).first;
        }
        signedData.AddData(static_cast<u32>(known->second.size()), known->second.data());
    }
    return true;
}

// Every file of the plug-in other than its manifest, which the digest covers, must be listed
// by a verified signature.
bool NativePluginExtractor::AreAllFilesSigned(PakFile& pack, const Manifest& manifest)
{
    if (IsUnsignedAccepted())
        return true;
    Array<u32> keys;
    CollectFolderKeys(pack, manifest.folderPrefix, keys);
    u32 manifestKey = PakFile::ComputeKey(manifest.name.GetBuffer());
    for (u32 key : keys) {
        bool listed = key == manifestKey;
        for (u32 i = 0; i < manifest.signedKeys.GetCount() && !listed; ++i)
            listed = manifest.signedKeys[i] == key;
        if (!listed) {
            Log::WarningF(LogCategory::None, "Failed to open plugin : %s is not signed.",
                          pack.FindEntry(key)->name.GetBuffer());
            return false;
        }
    }
    return true;
}

bool NativePluginExtractor::AreAllNamesSafe(PakFile& pack, const String& folderPrefix)
{
    Array<u32> keys;
    CollectFolderKeys(pack, folderPrefix, keys);
    for (u32 key : keys) {
        const String& name = pack.FindEntry(key)->name;
        if (!IsSafeEntryName(name)) {
            Log::WarningF(LogCategory::None, "Failed to open plugin : unsafe file name: %s", name.GetBuffer());
            return false;
        }
    }
    return true;
}

// A name written under the plug-in folder must stay there: no ".." step, no leading
// separator and no byte the file system would cut the path at.
bool NativePluginExtractor::IsSafeEntryName(const String& name)
{
    u32 count = name.GetCharacterCount();
    const char* text = name.GetBuffer();
    if (count == 0 || text[0] == '/' || text[0] == '\\' || std::memchr(text, 0, count) != nullptr)
        return false;
    u32 start = 0;
    for (u32 i = 0; i <= count; ++i) {
        if (i < count && text[i] != '/' && text[i] != '\\')
            continue;
        if (i - start == 2 && text[start] == '.' && text[start + 1] == '.')
            return false;
        start = i + 1;
    }
    return true;
}

// Keys of the entries in the plug-in's folder, in key order.
void NativePluginExtractor::CollectFolderKeys(PakFile& pack, const String& folderPrefix, Array<u32>& keys)
{
    for (u32 i = 0; i < pack.GetEntryCount(); ++i)
        if (pack.GetEntryAt(i).name.StartsWith(folderPrefix))
            keys.Add(pack.GetEntryKeyAt(i));
}

void NativePluginExtractor::ExtractFiles(PakFile& pack, const String& folderPrefix, const String& pluginFolder)
{
    Array<u32> keys;
    CollectFolderKeys(pack, folderPrefix, keys);
    bool write = PakFile::GetExtractPlugins() && !PakFile::GetExternalPlugins();
    for (u32 key : keys) {
        const String name = pack.FindEntry(key)->name;
        Buffer contents;
        if (ReadEntry(pack, name, contents)) {
            String target(pluginFolder);
            target.Append(name);
            if (!target.EndsWith(".a") && !target.EndsWith(".jar") && !IsForOtherPlatform(target)) {
                if (!write) {
                    // Installed beside the pack instead: the loader checks it against these bytes.
                    RecordExtractedDigest(target, contents);
                    Log::MessageF(LogCategory::None, "Expecting native plug-in file: %s", target.GetBuffer());
                } else if (WriteExtractedFile(pluginFolder, target, contents)) {
                    RecordExtractedDigest(target, contents);
                    Log::MessageF(LogCategory::None, "Extracted native plug-in file: %s", target.GetBuffer());
                } else {
                    Log::WarningF(LogCategory::None, "Failed to extract native plug-in file: %s", target.GetBuffer());
                }
            }
        }
        pack.RemoveEntry(key);
    }
}

bool NativePluginExtractor::IsForOtherPlatform(const String& target)
{
    for (const char* platform : kPlatformFolders) {
        if (std::strcmp(platform, kRunningPlatform) == 0)
            continue;
        String folder("Contents/");
        folder.Append(platform).Append("/");
        if (target.FindFirst(folder.GetBuffer()) != kInvalidIndex)
            return true;
    }
    return false;
}

} // namespace Corvane::EngineCore
