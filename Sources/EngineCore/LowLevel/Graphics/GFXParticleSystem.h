#pragma once

#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"

namespace Corvane::EngineCore {

// Stand-in: the shared settings of a particle emitter. It keeps its name and type and loads nothing until its subsystem lands.
class GFXParticleSystem : public GFXStandInResource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    GFXParticleSystem();
    void Release() override;

    // Engine-wide values: the frame number the game publishes each frame, and the settings
    // that game options write.
    static u32 FrameNumber;
    static u8 ParticlesEnabled;
    static u8 RotationEnabled;
    static u16 MaxParticlesPerEmitter;
};

} // namespace Corvane::EngineCore
