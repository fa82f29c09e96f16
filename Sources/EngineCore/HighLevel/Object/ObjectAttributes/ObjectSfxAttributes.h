#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

class GFXParticleAttractorField;
class GFXParticleSystem;
class GFXParticleSystemInstance;
class GFXParticleTurbulenceField;
class GFXParticleVortexField;
class GFXPolygonTrail;
class GFXPolygonTrailInstance;

// An object's visual effects: running particle emitters and polygon trails (owned) and the
// force fields that act on the particles of all its emitters. Field indexes at or past the
// count of their kind are ignored.
class ObjectSfxAttributes : public ObjectAttributes {
public:
    // Records store each count in one byte.
    static constexpr u32 kMaxStoredEffects = 255;
    // Fields of one kind an object may hold: every particle step of each of its emitters goes
    // through all of them, so a script adding fields in a loop would otherwise stall the frames.
    static constexpr u32 kMaxFieldsPerKind = 255;
    // Records of this version and older hold no trails.
    static constexpr u8 kLastVersionWithoutTrails = 24;

    ~ObjectSfxAttributes() override;

    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipModel) override;
    void Reset() override;
    void Update(f32 dt) override;
    bool ComputeBoundingBox(Box& box) override;

    GFXParticleSystemInstance* CreateParticleSystemInstance(GFXParticleSystem* system);
    void RemoveParticleSystemInstanceAt(u32 index);
    GFXPolygonTrailInstance* CreatePolygonTrailInstance(GFXPolygonTrail* trail);
    void RemovePolygonTrailInstanceAt(u32 index);
    u32 GetParticleSystemInstanceCount() const { return emitters.GetCount(); }
    GFXParticleSystemInstance* GetParticleSystemInstanceAt(u32 index) const { return emitters[index]; }
    u32 GetPolygonTrailInstanceCount() const { return trails.GetCount(); }
    GFXPolygonTrailInstance* GetPolygonTrailInstanceAt(u32 index) const { return trails[index]; }
    bool WasUpdated() const { return updated != 0; }

    // Each returns the new field's index, -1 when it cannot be made or kept.
    i32 AddParticleAttractorField(u8 shapeType);
    i32 AddParticleVortexField();
    i32 AddParticleTurbulenceField();
    void RemoveParticleAttractorFieldAt(u32 index);
    void RemoveParticleVortexFieldAt(u32 index);
    void RemoveParticleTurbulenceFieldAt(u32 index);
    void RemoveAllParticleAttractorFields();
    void RemoveAllParticleVortexFields();
    void RemoveAllParticleTurbulenceFields();
    u32 GetParticleAttractorFieldCount() const { return attractorFields.GetCount(); }
    u32 GetParticleVortexFieldCount() const { return vortexFields.GetCount(); }
    u32 GetParticleTurbulenceFieldCount() const { return turbulenceFields.GetCount(); }
    GFXParticleAttractorField* GetParticleAttractorFieldAt(u32 index) const;
    GFXParticleVortexField* GetParticleVortexFieldAt(u32 index) const;
    GFXParticleTurbulenceField* GetParticleTurbulenceFieldAt(u32 index) const;

    void SetParticleAttractorFieldStrength(u32 index, f32 strength);
    void SetParticleAttractorFieldPointPosition(u32 index, const Vector3& position);
    void SetParticleVortexFieldStrength(u32 index, f32 strength);
    void SetParticleVortexFieldRadialPull(u32 index, f32 value);
    void SetParticleVortexFieldRadialPullDamping(u32 index, f32 value);
    void SetParticleVortexFieldAxialDrop(u32 index, f32 value);
    void SetParticleVortexFieldAxialDropDamping(u32 index, f32 value);
    void SetParticleVortexFieldOrbitalSpeed(u32 index, f32 value);
    void SetParticleVortexFieldOrbitalSpeedDamping(u32 index, f32 value);
    void SetParticleVortexFieldPosition(u32 index, const Vector3& position);
    void SetParticleTurbulenceFieldStrength(u32 index, f32 strength);
    void SetParticleTurbulenceFieldFrequency(u32 index, f32 frequency);

private:
    void DestroyEffects();
    void LoadEmitters(File& file, u32 sectionEnd);
    void LoadTrails(File& file, u32 sectionEnd);
    void MoveFields();

    u8 updated = 0;
    Array<GFXParticleSystemInstance*> emitters;
    Array<GFXParticleAttractorField*> attractorFields;
    Array<GFXParticleVortexField*> vortexFields;
    Array<GFXParticleTurbulenceField*> turbulenceFields;
    Array<GFXPolygonTrailInstance*> trails;
};

} // namespace Corvane::EngineCore
