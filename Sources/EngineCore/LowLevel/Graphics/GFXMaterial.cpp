#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* GFXMaterial::Create()
{
    return CORVANE_NEW(GFXMaterial, MemoryCategory::Resources);
}

GFXMaterial::GFXMaterial() : GFXStandInResource(ResourceType::Material) {}

void GFXMaterial::Release()
{
    ReleaseReference(this);
}

} // namespace Corvane::EngineCore
