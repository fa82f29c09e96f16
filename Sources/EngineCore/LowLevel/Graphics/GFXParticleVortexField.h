#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

namespace Corvane::EngineCore {

// A field that swirls particles around an axis, pulling them in and pushing them along it.
class GFXParticleVortexField : public GFXParticleField {
public:
    GFXParticleVortexField() : GFXParticleField(kVortex) {}
    void Release() override { ReleaseReference(this); }

    f32 radialPull = 1.0f;
    f32 radialPullDamping = 0.05f;
    f32 axialDrop = 1.0f;
    f32 axialDropDamping = 0.05f;
    f32 orbitalSpeed = 1.0f;
    f32 orbitalSpeedDamping = 0.05f;
    Vector3 localPosition;
    Vector3 localAxis{0.0f, 1.0f, 0.0f};
    Vector3 worldPosition;
    Vector3 worldAxis{0.0f, 1.0f, 0.0f};
};

} // namespace Corvane::EngineCore
