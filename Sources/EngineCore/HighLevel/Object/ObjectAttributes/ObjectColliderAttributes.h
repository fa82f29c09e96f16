#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Array.h"

namespace Corvane::EngineCore {

class SceneDynamicsManager;

// Turns the mesh of the object's shape into static collision geometry of its scene's physics
// world, and decides when that geometry takes part in collisions and ray casts. The physics
// world makes one geometry per mesh subset; this attribute keeps their keys.
class ObjectColliderAttributes : public ObjectAttributes {
public:
    static constexpr u32 kOptionDisabledWhenInactive = 0x1;
    static constexpr u32 kOptionAlwaysDisabled = 0x2;
    static constexpr u32 kStateEnabled = 0x1;

    ~ObjectColliderAttributes() override;

    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    void OnSceneChanging(Scene* newScene) override;
    void OnSceneChanged() override;
    void OnTransformUpdated() override;
    void OnCreated() override;
    void OnObjectActivated() override;
    void OnObjectDeactivated() override;
    bool ComputeBoundingBox(Box& box) override;

    void SetDisabledWhenObjectInactive(bool value);
    void SetAlwaysDisabled(bool value);
    void SetEnabled(bool enabled);
    bool IsDisabledWhenObjectInactive() const { return (options & kOptionDisabledWhenInactive) != 0; }
    bool IsAlwaysDisabled() const { return (options & kOptionAlwaysDisabled) != 0; }
    bool IsEnabled() const { return (state & kStateEnabled) != 0; }
    u32 GetOptions() const { return options; }

    // The physics world's records for this object, in creation order.
    void AddGeomKey(unsigned long key);
    void RemoveGeomKey(unsigned long key);
    u32 GetGeomKeyCount() const { return geomKeys.GetCount(); }
    unsigned long GetGeomKeyAt(u32 index) const { return geomKeys[index]; }

private:
    SceneDynamicsManager* GetWorld() const;

    u32 options = 0;
    u32 state = kStateEnabled;
    Array<unsigned long> geomKeys;
};

} // namespace Corvane::EngineCore
