#pragma once

#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"

namespace Corvane::EngineCore {

class GFXTexture;

// Stand-in: a render map, the texture a camera or reflection draws into. It keeps its name and type and loads nothing until its subsystem lands.
class GFXRenderMap : public GFXStandInResource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    GFXRenderMap();
    void Release() override;

    // The texture the render map draws into; none until render maps draw.
    GFXTexture* GetTexture() const { return nullptr; }
};

} // namespace Corvane::EngineCore
