#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* GFXTextureClip::Create()
{
    return CORVANE_NEW(GFXTextureClip, MemoryCategory::Textures);
}

GFXTextureClip::GFXTextureClip() : GFXStandInResource(ResourceType::TextureClip) {}

void GFXTextureClip::Release()
{
    ReleaseReference(this);
}

} // namespace Corvane::EngineCore
