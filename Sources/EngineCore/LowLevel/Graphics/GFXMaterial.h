#pragma once

#include "EngineCore/LowLevel/Graphics/GFXStandInResource.h"

namespace Corvane::EngineCore {

// Stand-in: a material. It keeps its name and type and loads nothing until its subsystem lands.
class GFXMaterial : public GFXStandInResource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    GFXMaterial();
    void Release() override;

    // Stand-in until materials load: the surface identifier that collider ray hits report.
    u8 GetSurfaceID() const { return surfaceID; }
    void SetSurfaceID(u8 value) { surfaceID = value; }

    // Stand-in until materials load: the first flags word and the colours that static vertex
    // lighting reads (packed 0xRRGGBBAA).
    u32 flags = 0;
    u32 emissiveColor = 0x000000FF;
    u32 ambientColor = 0xFFFFFFFF;
    u32 diffuseColor = 0xFFFFFFFF;

private:
    u8 surfaceID = 0;
};

} // namespace Corvane::EngineCore
