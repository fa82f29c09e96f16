#pragma once

#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

class Object;

// One world of a running game. Until the scene subsystem lands it holds only what the
// kernel's drawing sets: its active camera and the objects the terrain is refined around.
class Scene : public RefCounter {
public:
    Scene() = default;
    ~Scene() override;

    void Release() override { ReleaseReference(this); }

    const String& GetName() const { return name; }
    void SetName(const String& value) { name = value; }
    // Stand-in until scenes land: the ID the game gives the scene (0 is no scene).
    u32 GetID() const { return id; }
    void SetID(u32 value) { id = value; }

    // Objects are not reference counted until they land; the camera is only kept.
    void SetActiveCamera(Object* camera) { activeCamera = camera; }
    Object* GetActiveCamera() const { return activeCamera; }
    Array<Object*>& GetTerrainFocusObjects() { return terrainFocusObjects; }

    // Frame-time factors of the scene's effects (stand-in: set by scripts once scenes land).
    f32 GetParticleTimeFactor() const { return particleTimeFactor; }
    void SetParticleTimeFactor(f32 factor) { particleTimeFactor = factor; }
    f32 GetTrailTimeFactor() const { return trailTimeFactor; }
    void SetTrailTimeFactor(f32 factor) { trailTimeFactor = factor; }

    // Stand-in membership until scenes land: an object (with its group children) enters or
    // leaves the scene through Object::SetScene; nothing is registered.
    void AddObject(Object* object);
    void RemoveObject(Object* object, bool withChildren);

    // Stand-ins for what objects ask of their scene, until the scene subsystem lands: the
    // fast-access lists, the sector index and the activation zones (none).
    void UpdateObjectFastAccessCache(Object* /*object*/) {}
    void UpdateObjectSector(Object* /*object*/) {}
    bool IsInActivationZone(const Object& /*object*/) const { return false; }

    // Stand-ins until scenes land: the navigation graph and the animations frame-time factor.
    SceneNavigationManager& GetNavigationManager() { return navigationManager; }
    f32 GetAnimationsFrameTimeFactor() const { return animationsFrameTimeFactor; }
    void SetAnimationsFrameTimeFactor(f32 factor) { animationsFrameTimeFactor = factor; }

private:
    String name;
    u32 id = 0;
    SceneNavigationManager navigationManager;
    f32 animationsFrameTimeFactor = 1.0f;
    Object* activeCamera = nullptr;
    Array<Object*> terrainFocusObjects;
    f32 particleTimeFactor = 1.0f;
    f32 trailTimeFactor = 1.0f;
};

} // namespace Corvane::EngineCore
