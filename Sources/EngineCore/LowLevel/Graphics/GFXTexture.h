#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"

namespace Corvane::EngineCore {

// Stand-in: a texture. It keeps its name and type and loads nothing until its subsystem lands.
class GFXTexture : public GFXStandInResource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    GFXTexture();
    void Release() override;

    // Stand-in until textures land: the depth of a volume texture (1 for a flat one).
    u16 GetDepth() const { return depth; }
    void SetDepth(u16 value) { depth = value; }

    // Stand-in until textures land: an image given from pixels is only kept as given (3-byte
    // RGB, 16-bit RGB 5-6-5 or 8-bit luminance). False when the size is zero or memory is short.
    enum ImageFormat : u8 { kImageNone = 0, kImageRGB = 1, kImageRGB565 = 2, kImageLuminance = 3 };
    bool CreateRGB(u32 width, u32 height, const u8* pixels) { return CreateImage(kImageRGB, width, height, pixels); }
    bool CreateRGB565(u32 width, u32 height, const u8* pixels) { return CreateImage(kImageRGB565, width, height, pixels); }
    bool CreateLuminance(u32 width, u32 height, const u8* pixels) { return CreateImage(kImageLuminance, width, height, pixels); }
    u8 GetImageFormat() const { return imageFormat; }
    u32 GetWidth() const { return width; }
    u32 GetHeight() const { return height; }
    const Array<u8, MemoryCategory::Textures>& GetImagePixels() const { return imagePixels; }

private:
    u16 depth = 1;
    bool CreateImage(u8 format, u32 imageWidth, u32 imageHeight, const u8* pixels);

    u8 imageFormat = kImageNone;
    u32 width = 0;
    u32 height = 0;
    Array<u8, MemoryCategory::Textures> imagePixels;
};

} // namespace Corvane::EngineCore
