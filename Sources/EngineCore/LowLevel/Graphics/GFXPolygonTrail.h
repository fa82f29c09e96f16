#pragma once

#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"

namespace Corvane::EngineCore {

// Stand-in: the shared settings of a polygon trail. It keeps its name and type and loads nothing until its subsystem lands.
class GFXPolygonTrail : public GFXStandInResource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    GFXPolygonTrail();
    void Release() override;
};

} // namespace Corvane::EngineCore
