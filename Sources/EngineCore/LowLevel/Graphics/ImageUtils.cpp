/*
 * Reads picture dimensions from image file headers without decoding pixels, and converts or
 * resamples plain pixel arrays. The size query picks a header parser by the path's extension, and
 * the path version loads the file, then hands its bytes to the in-memory version. Width and height
 * are written only when a parser succeeds. The pixel routines keep no state and take no buffer
 * lengths, so callers must size both arrays for the given dimensions.
 */
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

namespace {
// Assembling values byte by byte works at any address and on any host byte order.
u32 ReadU16LE(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
u32 ReadU16BE(const u8* p) { return u32(p[0]) << 8 | u32(p[1]); }
u32 ReadU32LE(const u8* p) { return ReadU16LE(p) | ReadU16LE(p + 2) << 16; }
} // namespace

bool ImageUtils::ReadImageSize(const String& path, u32& width, u32& height)
{
    if (path.FindLast(".") == kInvalidIndex)
        return false;
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true))
        return false;
    // The parser works on the file's own data, so the file is closed only after the size is out.
    const bool read = ReadImageSize(path, file.GetData(), file.GetLength(), width, height);
    file.Close();
    return read;
}

bool ImageUtils::ReadImageSize(const String& path, const u8* data, u32 size, u32& width, u32& height)
{
    // The last dot counts: "wall.old.tga" is read as "tga".
    const u32 dot = path.FindLast(".");
    if (dot == kInvalidIndex)
        return false;
    const String extension(path.GetBuffer() + dot + 1);
    if (extension.Compare("tga", false) == 0)
        return ReadTGASize(data, size, width, height);
    if (extension.Compare("dds", false) == 0)
        return ReadDDSSize(data, size, width, height);
    if (extension.Compare("jpg", false) == 0)
        return ReadJPEGSize(data, size, width, height);
    return false;
}

bool ImageUtils::ReadTGASize(const u8* data, u32 size, u32& width, u32& height)
{
    // TGA starts with no signature, so the length of its fixed header is the only test.
    if (size < 18)
        return false;
    width = ReadU16LE(data + 12);
    height = ReadU16LE(data + 14);
    return true;
}

bool ImageUtils::ReadDDSSize(const u8* data, u32 size, u32& width, u32& height)
{
    if (size < 20 || data[0] != 'D' || data[1] != 'D' || data[2] != 'S' || data[3] != ' ')
        return false;
    // DDS stores height before width, after the 4-byte magic and two 32-bit fields.
    height = ReadU32LE(data + 12);
    width = ReadU32LE(data + 16);
    return true;
}

// Walks the marker segments up to the first start-of-frame, whose header holds the size.
bool ImageUtils::ReadJPEGSize(const u8* data, u32 size, u32& width, u32& height)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    u32 position = 2;
    while (position + 4 <= size) {
        if (data[position] != 0xFF)
            return false;
        u8 marker = data[position + 1];
        u32 length = ReadU16BE(data + position + 2);
        // C4, C8 and CC lie within the range but are not frame headers, so their segments are
        // skipped like others.
        bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // Marker, length and sample precision take 5 bytes, then height and width take 2 each.
            if (position + 9 > size)
                return false;
            height = ReadU16BE(data + position + 5);
            width = ReadU16BE(data + position + 7);
            return true;
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next marker at 20.
        if (length < 2)
            return false;
        position += 2 + length;
    }
    return false;
}

void ImageUtils::ConvertRGB565ToRGB(u32 width, u32 height, u32 destinationStep, const u8* source, u8* destination)
{
    const u64 count = u64(width) * height;
    for (u64 i = 0; i < count; ++i) {
        const u32 v = ReadU16LE(source + 2 * i);
        u8* out = destination + i * destinationStep;
        // The low bits stay zero, so 0xFFFF becomes 248, 252, 248.
        out[0] = static_cast<u8>((v >> 8) & 0xF8);
        out[1] = static_cast<u8>((v >> 3) & 0xFC);
        out[2] = static_cast<u8>((v << 3) & 0xF8);
    }
}

bool ImageUtils::ConvertPixelFormat(u32 width, u32 height, const u8* source, u32 sourceFormat, u8* destination,
                                    u32 destinationFormat)
{
    if (sourceFormat != kFormatLuminance || (destinationFormat != kFormatRGB565 && destinationFormat != kFormatRGB))
        return false;
    const u64 count = u64(width) * height;
    for (u64 i = 0; i < count; ++i) {
        const u32 l = source[i];
        if (destinationFormat == kFormatRGB) {
            destination[3 * i] = destination[3 * i + 1] = destination[3 * i + 2] = static_cast<u8>(l);
            continue;
        }
        // Luminance 200 gives 25, 50, 25, packed as 0xCE59 and stored as 0x59, 0xCE.
        const u32 v = ((l >> 3) << 11) | ((l >> 2) << 5) | (l >> 3);
        destination[2 * i] = static_cast<u8>(v & 0xFF);
        destination[2 * i + 1] = static_cast<u8>(v >> 8);
    }
    return true;
}

bool ImageUtils::Resize(u32 width, u32 height, u32 bytesPerPixel, const u8* pixels, u32 newWidth, u32 newHeight,
                        u8* output)
{
    if (width == 0 || height == 0 || bytesPerPixel == 0 || bytesPerPixel > 3)
        return false;
    for (u32 y = 0; y < newHeight; ++y) {
        // Rounding down keeps the index below the source size: going from 4 to 2 picks 0 and 2,
        // from 2 to 4 picks 0, 0, 1, 1. An empty target never reaches the division.
        const u64 sourceY = u64(y) * height / newHeight;
        for (u32 x = 0; x < newWidth; ++x) {
            const u64 sourceX = u64(x) * width / newWidth;
            const u8* from = pixels + (sourceY * width + sourceX) * bytesPerPixel;
            u8* to = output + (u64(y) * newWidth + x) * bytesPerPixel;
            for (u32 b = 0; b < bytesPerPixel; ++b)
                to[b] = from[b];
        }
    }
    return true;
}

} // namespace Corvane::EngineCore
