#pragma once

#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"

namespace Corvane::EngineCore {

// Stand-in: a pixel map. It keeps its name and type and loads nothing until its subsystem lands.
class GFXPixelMap : public GFXStandInResource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    GFXPixelMap();
    void Release() override;
};

} // namespace Corvane::EngineCore
