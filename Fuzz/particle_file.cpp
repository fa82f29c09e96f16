// Loads the input as a particle system file through the resource factory of a running engine and
// runs a few main-thread steps of an emitter with it: malformed files must fail cleanly and odd
// settings must neither hang nor fault the simulation.

#include "EngineInput.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start("Particles/Fuzz.par", "corvane_fuzz_particles_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    // Bounded work per input: the option caps every emitter.
    GFXParticleSystem::MaxParticlesPerEmitter = 512;
    Resource* resource = Kernel::GetInstance()->GetResourceFactory()->GetResource(ResourceType::ParticleSystem,
                                                                                  String("Fuzz"), String(), true);
    if (resource == nullptr)
        return 0;
    auto* system = static_cast<GFXParticleSystem*>(resource);
    system->settings.iFlags |= GFXParticleSystem::MainThreadSimulation;
    {
        GFXParticleSystemInstance emitter;
        emitter.iOptions = GFXParticleSystemInstance::UseKillBox | GFXParticleSystemInstance::UseCustomForce;
        emitter.vCustomForce = Vector3(0.0f, 1.0f, 0.0f);
        emitter.SetParticleSystem(system);
        emitter.Start();
        for (int frame = 0; frame < 6; ++frame)
            emitter.Update(true, nullptr, 0.25f);
    }
    system->Release();
    return 0;
}
