#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

namespace Corvane::EngineCore {

// A field that shakes particles with smooth noise.
class GFXParticleTurbulenceField : public GFXParticleField {
public:
    GFXParticleTurbulenceField() : GFXParticleField(kTurbulence) {}
    void Release() override { ReleaseReference(this); }

    f32 frequency = 1.0f;
    Vector3 localPosition;
    Vector3 worldPosition;
};

} // namespace Corvane::EngineCore
