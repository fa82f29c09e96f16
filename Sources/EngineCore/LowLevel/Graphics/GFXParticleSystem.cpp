#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

u32 GFXParticleSystem::FrameNumber = 0;
u8 GFXParticleSystem::ParticlesEnabled = 1;
u8 GFXParticleSystem::RotationEnabled = 1;
u16 GFXParticleSystem::MaxParticlesPerEmitter = 8192;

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
