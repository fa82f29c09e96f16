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
};

} // namespace Corvane::EngineCore
