#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* GFXRenderMap::Create()
{
    return CORVANE_NEW(GFXRenderMap, MemoryCategory::Textures);
}

GFXRenderMap::GFXRenderMap() : GFXStandInResource(ResourceType::RenderMap) {}

void GFXRenderMap::Release()
{
    ReleaseReference(this);
}

} // namespace Corvane::EngineCore
