#pragma once

#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"

namespace Corvane::EngineCore {

// Stand-in: a texture clip. It keeps its name and type and loads nothing until its subsystem lands.
class GFXTextureClip : public GFXStandInResource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    GFXTextureClip();
    void Release() override;
};

} // namespace Corvane::EngineCore
