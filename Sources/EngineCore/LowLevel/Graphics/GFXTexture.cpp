#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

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

} // namespace Corvane::EngineCore
