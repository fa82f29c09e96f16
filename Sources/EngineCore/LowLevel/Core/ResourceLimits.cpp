/*
 * Decides from a resource's name and sizes whether it may be loaded, without keeping any state.
 * For pack entries the name's extension picks a byte limit from a table, and the entry's larger
 * size is held against it. Textures and sounds are measured against one fixed limit each, whatever
 * their name. A size equal to its limit passes. The checks that log do so only when they refuse.
 */
#include "EngineCore/LowLevel/Core/ResourceLimits.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

#include <strings.h>

#include <cstring>

namespace Corvane::EngineCore {

namespace {

struct KindLimit {
    const char* extension;
    u32 bytes;
};

// Extensions stand without their dot and in lower case; the lookup ignores case. An extension that
// is not listed gets kLargeEntry, so a kind needs a row here to be held to a smaller limit.
constexpr KindLimit kKindLimits[] = {
    {"tga", ResourceLimits::kLargeEntry},  {"jpg", ResourceLimits::kLargeEntry},  {"png", ResourceLimits::kLargeEntry},
    {"dds", ResourceLimits::kLargeEntry},  {"ddz", ResourceLimits::kLargeEntry},  {"pvr", ResourceLimits::kLargeEntry},
    {"etc", ResourceLimits::kLargeEntry},  {"atc", ResourceLimits::kLargeEntry},  {"tpl", ResourceLimits::kLargeEntry},
    {"gxt", ResourceLimits::kLargeEntry},  {"atf", ResourceLimits::kLargeEntry},  {"gnf", ResourceLimits::kLargeEntry},
    {"tcm", ResourceLimits::kLargeEntry},  {"ogg", ResourceLimits::kLargeEntry},  {"scn", ResourceLimits::kMediumEntry},
    {"mdo", ResourceLimits::kMediumEntry}, {"msh", ResourceLimits::kMediumEntry}, {"snd", ResourceLimits::kMediumEntry},
    {"mus", ResourceLimits::kMediumEntry}, {"fnt", ResourceLimits::kMediumEntry}, {"hmp", ResourceLimits::kMediumEntry},
    {"pmp", ResourceLimits::kMediumEntry}, {"rmp", ResourceLimits::kMediumEntry}, {"aim", ResourceLimits::kSmallEntry},
    {"lua", ResourceLimits::kSmallEntry},  {"lub", ResourceLimits::kSmallEntry},  {"xml", ResourceLimits::kSmallEntry},
    {"hud", ResourceLimits::kSmallEntry},  {"mat", ResourceLimits::kSmallEntry},  {"ani", ResourceLimits::kSmallEntry},
    {"anb", ResourceLimits::kSmallEntry},  {"ske", ResourceLimits::kSmallEntry},  {"par", ResourceLimits::kSmallEntry},
    {"tra", ResourceLimits::kSmallEntry},  {"txc", ResourceLimits::kSmallEntry},  {"snb", ResourceLimits::kSmallEntry},
    {"cur", ResourceLimits::kSmallEntry},  {"gam", ResourceLimits::kSmallEntry},
};

// The extension after the last dot of the last path component, or "".
const char* ExtensionOf(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    // The dot must come after the last slash, or it belongs to a directory: "maps.v2/readme" gives
    // "", while "maps.v2/a.lua" gives "lua". A name ending in a dot gives "" too.
    return dot != nullptr && (slash == nullptr || dot > slash) ? dot + 1 : "";
}

} // namespace

u32 ResourceLimits::MaxUnpackedSize(const char* entryName)
{
    // A null name is treated as one without an extension and so gets the large limit.
    const char* extension = ExtensionOf(entryName != nullptr ? entryName : "");
    for (const KindLimit& kind : kKindLimits)
        if (strcasecmp(extension, kind.extension) == 0)
            return kind.bytes;
    return kLargeEntry;
}

bool ResourceLimits::FitsEntry(const char* entryName, u32 storedSize, u32 unpackedSize)
{
    // The larger size counts, because either may be the one that takes the memory: a "lua" entry
    // stored in 40 MiB that unpacks to 10 MiB exceeds its 32 MiB and does not fit.
    return (storedSize > unpackedSize ? storedSize : unpackedSize) <= MaxUnpackedSize(entryName);
}

bool ResourceLimits::AllowsEntry(const char* entryName, u32 storedSize, u32 unpackedSize)
{
    if (FitsEntry(entryName, storedSize, unpackedSize))
        return true;
    // Logs the same larger size that FitsEntry compared, so that the two numbers in the line
    // explain the refusal.
    Log::WarningF(LogCategory::LoadSave, "Pack entry '%s' refused: it holds %u bytes, more than the %u bytes a file of its kind may hold",
                  entryName != nullptr ? entryName : "", storedSize > unpackedSize ? storedSize : unpackedSize,
                  MaxUnpackedSize(entryName));
    return false;
}

bool ResourceLimits::AllowsTexture(const char* name, u32 width, u32 height)
{
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass. Only the
    // product counts, so 8192 x 2048 (16,777,216 pixels) just passes and 8192 x 2049 does not.
    const u64 pixels = u64(width) * height;
    if (pixels <= kMaxTexturePixels)
        return true;
    // The cast matches %llu whatever type u64 stands for, and a null name is replaced because %s
    // needs a string.
    Log::WarningF(LogCategory::LoadSave, "Texture '%s' refused: %ux%u pixels, more than the %llu pixels a texture may hold",
                  name != nullptr ? name : "", width, height, static_cast<unsigned long long>(kMaxTexturePixels));
    return false;
}

bool ResourceLimits::AllowsSoundSamples(const char* name, u64 sampleBytes)
{
    // The byte count comes in as 64 bits, so a decoded size past 4 GiB is compared in full; the
    // limit itself is 67,108,864 bytes.
    if (sampleBytes <= kMaxSoundSampleBytes)
        return true;
    Log::WarningF(LogCategory::LoadSave, "Sound '%s' refused: its samples take %llu bytes, more than the %llu bytes a sound may hold",
                  name != nullptr ? name : "", static_cast<unsigned long long>(sampleBytes),
                  static_cast<unsigned long long>(kMaxSoundSampleBytes));
    return false;
}

} // namespace Corvane::EngineCore
