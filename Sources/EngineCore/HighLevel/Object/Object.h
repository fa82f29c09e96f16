#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectController.h"
#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class ObjectModel;
class Resource;
class Scene;
struct Frustum;

// The entity of a scene: a placement, the model it was made from, up to ten attribute objects
// (one per ObjectType bit), up to five controllers, bounding volumes in global space, kept
// resources and the activation and distance-fade state the scene drives each frame.
// Objects are made and recycled only by the ObjectFactory; they are reference counted, and
// hold one reference on themselves while parented and one while in a scene. Main thread only.
class Object {
public:
    // Object flags (the second word of the record).
    enum Flag : u32 {
        kFlagVisible = 0x1,
        kFlagDistanceActivation = 0x2,
        kFlagUsedByUser = 0x4,
        kFlagDistanceClipping = 0x8,
        kFlagStored = 0x10,
        kFlagHasParent = 0x20,
        kFlagCannotBeOccluded = 0x800,
        kFlagCannotBeReflected = 0x1000,
        kFlagCannotBeRefracted = 0x2000,
        kFlagFrustumActivation = 0x4000,
        kFlagReceivesEventsWhenInactive = 0x8000,
        kFlagBoundToJoint = 0x10000,
        kFlagForcedInactive = 0x20000,
        kFlagZoneActivation = 0x40000,
    };
    // State word.
    enum State : u32 {
        kStateActive = 0x1,
        kStateDestructionPending = 0x2,
        kStateBoundsOutOfDate = 0x4,
    };
    // The flags that describe state rather than structure: copied by CopyFrom, in this order.
    static constexpr u32 kCopiedFlags = 0x1 | 0x4 | 0x10 | 0x2 | 0x4000 | 0x40000 | 0x8 | 0x800 | 0x1000 | 0x2000 |
                                        0x8000 | 0x20000;
    // Runtime objects have this bit in their ID.
    static constexpr u32 kRuntimeIDBit = 0x80000000u;

    // The record version written; every version from 1 up is read.
    static constexpr u8 kRecordVersion = 52;

    struct RecordHeader {
        u32 kinds = 0;
        u8 version = 0;
    };

    Object();
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Reference counting: a reference is added by AddRef; the last Release hands the object to
    // the kernel's ObjectFactory.
    void AddRef() { ++referenceCount; }
    void Release();
    u32 GetRefCount() const { return referenceCount; }

    u32 GetID() const { return id; }
    void SetID(u32 newID) { id = newID; }
    // What the object holds of the game budget (a runtime object's footprint); given back when
    // the object goes.
    GameBudgetShare& GetBudgetShare() { return budgetShare; }
    u32 GetKinds() const { return kinds; }
    bool HasKinds(u32 mask) const { return (kinds & mask) != 0; }
    u32 GetFlags() const { return flags; }
    bool HasFlags(u32 mask) const { return (flags & mask) != 0; }
    void SetFlags(u32 mask, bool on) { flags = on ? (flags | mask) : (flags & ~mask); }
    u32 GetState() const { return state; }
    // Without a branch: the scene sets the active bit of every object each frame, on or off at random.
    void SetState(u32 mask, bool on) { state = (state & ~mask) | (mask & (0u - u32(on))); }
    bool IsActive() const { return (state & kStateActive) != 0; }
    // Visible when this object and every ancestor have the visible flag.
    bool IsVisible() const;
    i32 GetSectorIndex() const { return sectorIndex; }
    void SetSectorIndex(i32 index) { sectorIndex = index; }
    // Where the scene listed the object among the frame's sensor objects (the scene's own; may be
    // stale from an earlier frame: the scene checks the entry there is this object).
    u32 GetSensorListPlace() const { return sensorListPlace; }
    void SetSensorListPlace(u32 place) { sensorListPlace = place; }

    // Activation and fade settings.
    f32 GetActivationInDistance() const { return activationInDistance; }
    f32 GetActivationOutDistance() const { return activationOutDistance; }
    void SetActivationDistances(f32 in, f32 out);
    f32 GetClippingInDistance() const { return clippingInDistance; }
    f32 GetClippingOutDistance() const { return clippingOutDistance; }
    void SetClippingDistances(f32 in, f32 out);
    f32 GetFadeTime() const { return fadeTime; }
    void SetFadeTime(f32 seconds) { fadeTime = seconds; }
    f32 GetFadeTimer() const { return fadeTimer; }
    f32 GetFadeValue() const { return fadeValue; }

    // Attributes.
    bool CreateAttributes(u32 kindMask, bool updateBounds);
    void DestroyAttributes(u32 kindMask, bool updateBounds);
    void RepairAttributes();
    // The attribute of a kind bit (ObjectType::kShape, ...), null when absent.
    ObjectAttributes* GetAttributes(u32 kindBit) const;
    ObjectAttributes* GetAttributesAt(u32 kindIndex) const { return kindIndex < ObjectType::kCount ? attributes[kindIndex] : nullptr; }

    // Controllers. The create operations do not check for an existing controller.
    bool CreateAIController() { return CreateController(ObjectControllerType::kIndexAI); }
    bool CreateAnimController() { return CreateController(ObjectControllerType::kIndexAnimation); }
    bool CreateNAVController() { return CreateController(ObjectControllerType::kIndexNavigation); }
    bool CreateDYNController() { return CreateController(ObjectControllerType::kIndexDynamics); }
    bool CreateSoundController() { return CreateController(ObjectControllerType::kIndexSound); }
    void DestroyAIController() { DestroyController(ObjectControllerType::kIndexAI); }
    void DestroyAnimController() { DestroyController(ObjectControllerType::kIndexAnimation); }
    void DestroyNAVController() { DestroyController(ObjectControllerType::kIndexNavigation); }
    void DestroyDYNController() { DestroyController(ObjectControllerType::kIndexDynamics); }
    void DestroySoundController() { DestroyController(ObjectControllerType::kIndexSound); }
    bool CreateController(u32 index);
    void DestroyController(u32 index);
    // The controller of a slot (ObjectControllerType::kIndexAI ...), null when absent.
    ObjectController* GetController(u32 index) const { return index < ObjectControllerType::kCount ? controllers[index] : nullptr; }

    // Model, hierarchy, scene.
    ObjectModel* GetModel() const { return model; }
    bool SetModel(ObjectModel* newModel);
    Object* GetParent() const { return (flags & kFlagHasParent) != 0 ? parent : nullptr; }
    void SetParent(Object* newParent, bool keepGlobalTransform);
    i32 GetParentSkeletonJoint() const { return parentSkeletonJoint; }
    void SetParentSkeletonJoint(i32 joint);
    bool IsAncestorOf(const Object* other) const;
    Scene* GetScene() const { return scene; }
    void SetScene(Scene* newScene);

    Transform& GetTransform() { return transform; }
    const Transform& GetTransform() const { return transform; }

    // Bounding volumes, global space.
    const Box& GetBoundingBox() const { return boundingBox; }
    const Vector3& GetBoundingSphereCenter() const { return sphereCenter; }
    f32 GetBoundingSphereRadius() const { return sphereRadius; }
    f32 GetSphereCenterDistance() const { return sphereCenterDistance; }
    void ComputeBoundingVolumes();
    void UpdateBoundingVolumes();
    void InvalidateBoundingVolumesInternal(bool upward, bool downward);

    // Per frame (called by the scene).
    void UpdateDistanceFade(f32 distance, f32 dt);
    void UpdateControllers(const Object* camera, f32 dt);
    void OnActivate();
    void OnDeactivate();
    bool Update(bool force);
    // The scene's activation rule for this object, given the active camera's object and its
    // frustum (both null without an active camera). The zone test asks the scene.
    void UpdateActivation(const Object* camera, const Frustum* cameraFrustum, f32 dt);

    void SetForceInactive(bool forced, bool recursive);
    void Reset();
    bool CopyFrom(const Object& source, bool copyModel);

    // The object record (layout in ObjectRecord.cpp). Load is false, with a warning, when the
    // record was cut or its sizes lie; what it held is loaded all the same.
    bool Load(File& file);
    bool Save(File& file);
    static RecordHeader ReadRecordHeader(File& file);
    // True when the body was whole; a cut or lying record loads what it holds.
    bool LoadRecordBody(File& file, u8 version);
    bool LoadKeptResources(File& file, u8 version);
    void SaveKeptResources(File& file);

    // Kept resources: each entry holds one reference, no entry twice.
    bool AddKeptResource(Resource* resource);
    // Appends those of a list (each carrying one reference, which the object takes over or gives
    // back) that are neither kept yet nor earlier in the list, in list order; n log n, where
    // adding each with AddKeptResource searches the whole list once per entry.
    void TakeKeptResources(Resource* const* list, u32 count);
    void RemoveAllKeptResources();
    const Array<Resource*, MemoryCategory::Objects>& GetKeptResources() const { return keptResources; }

    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipModel);
    bool SearchReferencedModels(u32 type, Array<ObjectModel*>& models);
    // Merges the meshes of this pure group's children into one new mesh held by target.
    bool CombineGroupChildren(Object* target, const String& meshName, bool temporaryMesh);

    // Group children through the group attribute (empty for other objects).
    u32 GetGroupChildCount() const;
    Object* GetGroupChildAt(u32 index) const;

private:
    bool IsModelTemplate() const;
    bool LoadRecordBody(File& file, u8 version, u32 recordKinds);
    bool LoadAttributes(File& file, u8 version, u32 recordKinds);
    bool LoadModelName(File& file);
    bool LoadControllers(File& file, u8 version);
    bool LoadController(File& file, u8 version, u32 index);
    void CopyControllersFrom(const Object& source);
    void CopyAttributesFrom(const Object& source);
    void CopyKeptResourcesFrom(const Object& source);
    void UpdateSceneFastAccess();
    void OnParentChanged();
    void DetachFromJoint(i32 joint);
    void AttachToJoint(i32 joint);
    bool PassesActivationTests(const Object* camera, const Frustum* cameraFrustum, f32 distance) const;

    u32 kinds = 0;
    u32 flags = 0;
    u32 state = kStateActive;
    u32 referenceCount = 1;
    u32 id = 0;
    i32 sectorIndex = -1;
    u32 sensorListPlace = kInvalidIndex;
    f32 activationInDistance = 100.0f;
    f32 activationOutDistance = 100.0f;
    f32 clippingInDistance = 100.0f;
    f32 clippingOutDistance = 125.0f;
    f32 fadeTime = 0.5f;
    f32 fadeTimer = 0.0f;
    f32 fadeValue = 0.0f;
    ObjectModel* model = nullptr;
    Object* parent = nullptr;
    Scene* scene = nullptr;
    Transform transform;
    Box boundingBox;
    Vector3 sphereCenter;
    f32 sphereRadius = 0.0f;
    f32 sphereCenterDistance = 0.0f;
    i32 parentSkeletonJoint = -1;
    ObjectAttributes* attributes[ObjectType::kCount] = {};
    ObjectController* controllers[ObjectControllerType::kCount] = {};
    Array<Resource*, MemoryCategory::Objects> keptResources;
    GameBudgetShare budgetShare;
};

} // namespace Corvane::EngineCore
