#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// Image helpers of the graphics resources. Until the image codecs land only the header
// reader is here: it knows TGA, JPEG and DDS headers.
class ImageUtils {
public:
    // Width and height from the file's header; false when the file cannot be read or its
    // format is not one of those above.
    static bool ReadImageSize(const String& path, u32& width, u32& height);

private:
    static bool ReadTGASize(const u8* data, u32 size, u32& width, u32& height);
    static bool ReadDDSSize(const u8* data, u32 size, u32& width, u32& height);
    static bool ReadJPEGSize(const u8* data, u32 size, u32& width, u32& height);
};

} // namespace Corvane::EngineCore
