#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>

namespace Corvane::EngineCore {

Resource* GFXTexture::Create()
{
    return CORVANE_NEW(GFXTexture, MemoryCategory::Textures);
}

GFXTexture::GFXTexture() : GFXStandInResource(ResourceType::Texture) {}

void GFXTexture::Release()
{
    ReleaseReference(this);
}

bool GFXTexture::CreateImage(u8 format, u32 imageWidth, u32 imageHeight, const u8* pixels)
{
    const u32 bytesPerPixel = format == kImageRGB ? 3 : format == kImageRGB565 ? 2 : 1;
    const u64 size = u64(imageWidth) * imageHeight * bytesPerPixel;
    if (pixels == nullptr || size == 0 || size > 0x7FFFFFFF)
        return false;
    imagePixels.RemoveAll(true, true);
    imagePixels.Grow(static_cast<u32>(size));
    if (imagePixels.AddEmpty(static_cast<u32>(size), false) == kInvalidIndex)
        return false;
    std::memcpy(imagePixels.GetItems(), pixels, static_cast<size_t>(size));
    imageFormat = format;
    width = imageWidth;
    height = imageHeight;
    return true;
}

} // namespace Corvane::EngineCore
