// Image sizes read from files.
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Lowest byte first, read bytewise so that the fields need no alignment.
u32 U32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Opens the file; an empty one logs the warning and fails.
bool OpenImage(const char* path, File& file)
{
    // The null test must come first, since the next one reads path[0]. A failed open returns false
    // without a warning here.
    if (path == nullptr || path[0] == 0 || !file.OpenForLoad(path, true))
        return false;
    if (file.GetLength() == 0) {
        Log::WarningF(LogCategory::LoadSave, "Null size image file : '%s'", path);
        return false;
    }
    return true;
}

} // namespace

bool ImageUtils::GetDDSImageInfo(const char* path, u32& width, u32& height, u32& bytesPerPixel)
{
    File file;
    if (!OpenImage(path, file))
        return false;
    // Required by ReadDDSHeader, but not handed on to the caller.
    u32 format = 0, mips = 0;
    return ReadDDSHeader(file.GetData(), file.GetLength(), width, height, bytesPerPixel, format, mips);
}

bool ImageUtils::GetDDZImageInfo(const char* path, u32& width, u32& height)
{
    File file;
    if (!OpenImage(path, file))
        return false;
    // The header's size fields end at byte 20.
    if (file.GetLength() < 20 || std::memcmp(file.GetData(), "DDZ ", 4) != 0) {
        Log::WarningF(LogCategory::LoadSave, "The file \"%s\" doesn't appear to be a valid .ddz file !", path);
        return false;
    }
    // Height comes before width, at the same offsets ReadDDSHeader uses for DDS files. Neither
    // value is checked, so a zero size still returns true.
    height = U32(file.GetData() + 12);
    width = U32(file.GetData() + 16);
    return true;
}

bool ImageUtils::GetTGAImageInfo(const char* path, u32& width, u32& height, u32& bytesPerPixel)
{
    File file;
    if (!OpenImage(path, file))
        return false;
    TGAHeader header{};
    // The outputs are written only after the header has parsed, so on failure they keep their old
    // values.
    if (!ParseTGAHeader(file.GetData(), file.GetLength(), header))
        return false;
    width = header.width;
    height = header.height;
    // Whole bytes from bits: a depth of 24 gives 3 and 32 gives 4.
    bytesPerPixel = (header.depth >> 3) & 0x1F;
    return true;
}

} // namespace Corvane::EngineCore
