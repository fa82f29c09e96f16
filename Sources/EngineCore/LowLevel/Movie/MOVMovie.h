#pragma once

#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"

namespace Corvane::EngineCore {

// Stand-in: a movie that a projector can show. It keeps its name and type and loads nothing until its subsystem lands.
class MOVMovie : public GFXStandInResource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    MOVMovie();
    void Release() override;
};

} // namespace Corvane::EngineCore
