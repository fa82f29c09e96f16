/*
 * Extends the common field head with a shape byte, a point count that starts at one and two-slot
 * arrays of local and world points; it stores this data and computes nothing itself.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleField.h"

namespace Corvane::EngineCore {

// A field that pulls particles toward its first shape point.
class GFXParticleAttractorField : public GFXParticleField {
public:
    static constexpr u8 kMaxPoints = 2;

    explicit GFXParticleAttractorField(u8 shape) : GFXParticleField(kAttractor), shapeType(shape) {}
    void Release() override { ReleaseReference(this); }

    u8 shapeType;
    u8 pointCount = 1;
    Vector3 localPoints[kMaxPoints];
    Vector3 worldPoints[kMaxPoints] = {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
};

} // namespace Corvane::EngineCore
