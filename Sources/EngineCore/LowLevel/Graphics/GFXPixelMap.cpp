#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* GFXPixelMap::Create()
{
    return CORVANE_NEW(GFXPixelMap, MemoryCategory::Textures);
}

GFXPixelMap::GFXPixelMap() : GFXStandInResource(ResourceType::PixelMap) {}

void GFXPixelMap::Release()
{
    ReleaseReference(this);
}

} // namespace Corvane::EngineCore
