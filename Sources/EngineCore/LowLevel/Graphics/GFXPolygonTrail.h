#pragma once

#include "EngineCore/LowLevel/Graphics/GFXTexturedResource.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// The shared settings of a polygon trail: how often a point is made, how long points live,
// how many a trail keeps, the colours over a point's life, the width left at death and the
// ribbon texture.
class GFXPolygonTrail : public GFXTexturedResource {
public:
    enum Flag : u32 { AdditiveBlend = 0x1, RingTextureCoordinates = 0x2, AutoStart = 0x4 };

    static constexpr u8 kNewestVersion = 1;

    // The factory's creator for this resource type.
    static Resource* Create();

    GFXPolygonTrail();
    void Release() override;

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;
    bool Has(u32 flag) const { return (iFlags & flag) != 0; }

    u32 iFlags = 0;
    u32 aColors[3] = {0x80808080u, 0x80808040u, 0x80808000u};
    f32 fEndWidth = 0.0f;
    f32 fPointInterval = 0.1f;
    u16 iMaxPoints = 32;
    u8 iColorKey = 127;
    f32 fPointLife = 1.0f;

private:
};

} // namespace Corvane::EngineCore
