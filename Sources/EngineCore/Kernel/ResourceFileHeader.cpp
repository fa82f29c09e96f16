/*
 * Writes and checks the tag and version that open a file. GetTag is the single table for both
 * directions: Write stores its string, and GetVariant compares candidates with it. Read takes the
 * header from an open File and Parse from bytes already in memory, and both accept a tag only
 * through GetVariant.
 */
#include "EngineCore/Kernel/ResourceFileHeader.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstring>
#include <initializer_list>

namespace Corvane::EngineCore {

const char* ResourceFileHeader::GetTag(u32 variant)
{
    switch (variant) {
    case kVariantQvI:
        return "QvI";
    case kVariantQvP:
        return "QvP";
    default:
        return "QvX";
    }
}

u32 ResourceFileHeader::GetVariant(const char* characters, u32 count)
{
    if (characters == nullptr || count != kTagLength)
        return 0;
    // GetTag answers "QvX" for unlisted values too, so only the real variants are tried; none is
    // 0, which leaves 0 free to mean no match.
    for (u32 variant : {kVariantQvX, kVariantQvI, kVariantQvP})
        if (std::memcmp(characters, GetTag(variant), kTagLength) == 0)
            return variant;
    return 0;
}

bool ResourceFileHeader::Write(File& file, u32 variant, u8 version)
{
    return file.WriteString(String(GetTag(variant))) && file.WriteUInt8(version);
}

bool ResourceFileHeader::Read(File& file, u32& variant, u8& version)
{
    String tag;
    // A longer stored tag is refused without reading its characters into memory.
    if (!file.ReadStringLimited(tag, kTagLength))
        return false;
    // Both values stay in locals until the version byte is read, so a file that ends after its tag
    // leaves the outputs alone.
    u32 found = GetVariant(tag.GetBuffer(), tag.GetCharacterCount());
    u8 stored = 0;
    if (found == 0 || !file.ReadUInt8(stored))
        return false;
    variant = found;
    version = stored;
    return true;
}

bool ResourceFileHeader::Parse(const u8* bytes, u32 size, u8& version)
{
    if (bytes == nullptr || size < kSize)
        return false;
    // Low byte first: 03 00 00 00 gives 3, which puts the tag at bytes 4 to 6 and the version at
    // byte 7.
    const u32 count = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
    if (count != kTagLength || GetVariant(reinterpret_cast<const char*>(bytes + 4), kTagLength) == 0)
        return false;
    version = bytes[4 + kTagLength];
    return true;
}

} // namespace Corvane::EngineCore
