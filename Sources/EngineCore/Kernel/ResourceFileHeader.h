#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;

// The 8-byte header at the start of most resource files and of game, scene and model files:
// the 3-letter tag as a File string (u32 3, then "QvX", "QvI" or "QvP": variants 3, 2 and 1)
// and a u8 format version.
class ResourceFileHeader {
public:
    static constexpr u32 kTagLength = 3;
    static constexpr u32 kVariantQvX = 3;
    static constexpr u32 kVariantQvI = 2;
    static constexpr u32 kVariantQvP = 1;
    // The header's bytes: the tag's count, its characters and the version.
    static constexpr u32 kSize = 4 + kTagLength + 1;

    // The tag written for a variant: "QvX" for every value other than 2 and 1.
    static const char* GetTag(u32 variant);
    // Variant of a tag of the given characters; 0 when it is not one of the three.
    static u32 GetVariant(const char* characters, u32 count);

    static bool Write(File& file, u32 variant, u8 version);
    // False when the tag is not exactly one of the three, or the version byte is missing;
    // the outputs are then untouched.
    static bool Read(File& file, u32& variant, u8& version);
    // The same from a file's first bytes (a pack entry's head): false when they hold no header.
    static bool Parse(const u8* bytes, u32 size, u8& version);
};

} // namespace Corvane::EngineCore
