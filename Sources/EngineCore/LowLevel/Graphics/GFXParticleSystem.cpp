#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* GFXParticleSystem::Create()
{
    return CORVANE_NEW(GFXParticleSystem, MemoryCategory::Particles);
}

GFXParticleSystem::GFXParticleSystem() : GFXStandInResource(ResourceType::ParticleSystem) {}

void GFXParticleSystem::Release()
{
    ReleaseReference(this);
}

} // namespace Corvane::EngineCore
