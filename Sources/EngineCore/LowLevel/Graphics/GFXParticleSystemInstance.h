#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

namespace Corvane::EngineCore {

class File;
class GFXParticleField;
class GFXParticleSystem;
class Scene;
class Transform;

// Stand-in for one running particle emitter until the particle simulation lands: its system,
// its placement in the owner object, its attached fields and its record. It emits nothing,
// so it never has live particles.
class GFXParticleSystemInstance {
public:
    // Flag byte: changes of the emitter move its owner's bounds.
    static constexpr u8 kFlagBoundsFollow = 0x80;

    GFXParticleSystemInstance() = default;
    ~GFXParticleSystemInstance();
    GFXParticleSystemInstance(const GFXParticleSystemInstance&) = delete;
    GFXParticleSystemInstance& operator=(const GFXParticleSystemInstance&) = delete;

    void SetParticleSystem(GFXParticleSystem* system);
    GFXParticleSystem* GetParticleSystem() const { return particleSystem; }
    void SetOwnerTransform(const Transform* transform) { ownerTransform = transform; }
    const Transform* GetOwnerTransform() const { return ownerTransform; }

    bool Load(File& file);
    bool Save(File& file) const;
    bool CollectResources(u32 type, Array<ResourceRef>& list, bool recursive) const;
    // True when the particles changed.
    bool Update(Scene* scene, f32 step);
    void Reset();
    void AttachField(GFXParticleField* field);
    void DetachField(GFXParticleField* field);
    u32 GetFieldCount() const { return fields.GetCount(); }

    u8 GetFlags() const { return flags; }
    u32 GetLiveParticleCount() const { return 0; }
    const Box& GetParticleBox() const { return particleBox; }

    Vector3 localTranslation;
    Quaternion localRotation;

private:
    GFXParticleSystem* particleSystem = nullptr;
    const Transform* ownerTransform = nullptr;
    Array<GFXParticleField*> fields;
    Box particleBox;
    u8 flags = 0;
};

} // namespace Corvane::EngineCore
