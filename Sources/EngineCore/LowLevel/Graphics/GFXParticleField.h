#pragma once

#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Common head of the particle force fields that an object's effects own: reference counted,
// with a kind, a flag word (0x1 enabled) and a strength. The fields act on particles once the
// particle simulation lands.
class GFXParticleField : public RefCounter {
public:
    enum Kind : u8 { kAttractor = 0, kVortex = 1, kTurbulence = 2 };
    static constexpr u16 kFlagEnabled = 0x1;

    explicit GFXParticleField(u8 fieldKind) : kind(fieldKind) {}

    u8 GetKind() const { return kind; }
    u16 GetFieldFlags() const { return fieldFlags; }
    f32 GetStrength() const { return strength; }
    void SetStrength(f32 value) { strength = value; }

private:
    u8 kind;
    u16 fieldFlags = kFlagEnabled;
    f32 strength = 1.0f;
};

} // namespace Corvane::EngineCore
