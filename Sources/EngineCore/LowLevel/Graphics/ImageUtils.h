#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// Image helpers of the graphics resources. Until the image codecs land only the header
// reader (TGA, JPEG and DDS headers) and the pixel conversions of lightmaps are here.
class ImageUtils {
public:
    // Width and height from the file's header; false when the file cannot be read or its
    // format is not one of those above.
    static bool ReadImageSize(const String& path, u32& width, u32& height);

    // Pixel formats of the conversions below.
    static constexpr u32 kFormatRGB = 1;
    static constexpr u32 kFormatRGB565 = 22;
    static constexpr u32 kFormatLuminance = 32;

    // For each 16-bit little-endian value v: (v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xF8,
    // written destinationStep bytes apart.
    static void ConvertRGB565ToRGB(u32 width, u32 height, u32 destinationStep, const u8* source, u8* destination);
    // Only the conversions from 8-bit luminance to RGB 5-6-5 or to RGB are known; false otherwise.
    static bool ConvertPixelFormat(u32 width, u32 height, const u8* source, u32 sourceFormat, u8* destination,
                                   u32 destinationFormat);
    // Nearest-pixel resampling of an image of 1 to 3 bytes per pixel into the output buffer.
    static bool Resize(u32 width, u32 height, u32 bytesPerPixel, const u8* pixels, u32 newWidth, u32 newHeight,
                       u8* output);

private:
    static bool ReadTGASize(const u8* data, u32 size, u32& width, u32& height);
    static bool ReadDDSSize(const u8* data, u32 size, u32& width, u32& height);
    static bool ReadJPEGSize(const u8* data, u32 size, u32& width, u32& height);
};

} // namespace Corvane::EngineCore
