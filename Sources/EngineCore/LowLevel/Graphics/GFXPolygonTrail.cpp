#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* GFXPolygonTrail::Create()
{
    return CORVANE_NEW(GFXPolygonTrail, MemoryCategory::Trails);
}

GFXPolygonTrail::GFXPolygonTrail() : GFXStandInResource(ResourceType::PolygonTrail) {}

void GFXPolygonTrail::Release()
{
    ReleaseReference(this);
}

} // namespace Corvane::EngineCore
