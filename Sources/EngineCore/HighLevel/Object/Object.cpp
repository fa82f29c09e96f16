/*
 * Holds what every scene object has in common: attributes by kind, controllers by index, a shared
 * model, a parent and scene, bounding volumes and kept resources. The kinds mask and the
 * controller bits in flags mirror the attribute and controller arrays and change together with
 * them, after which the scene's fast access cache is told. Each frame Update brings transforms and
 * bounds up to date down the group tree, and UpdateActivation uses those bounds to decide whether
 * the object is active and its controllers run. Lifetime is by reference count: a parent and a
 * scene each account for a reference, and the last Release hands the object to the factory.
 */
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupMeshCombiner.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceRefAdder.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Corvane::EngineCore {

namespace {

using Index = ObjectControllerType::Index;

// Positions in the attributes array, numbered as in ObjectType; kBoundingOrder below uses the same
// numbering.
constexpr u32 kShapeIndex = 4;
constexpr u32 kGroupIndex = 1;
constexpr u32 kSfxIndex = 3;
constexpr u32 kColliderIndex = 7;

// The kinds asked for a bounding box: shape, occluder, group, sensor, light, reflector,
// projector, sfx (never camera or collider).
constexpr u32 kBoundingOrder[] = {4, 6, 1, 5, 2, 8, 9, 3};

// Fade times up to this switch at once in UpdateDistanceFade, which otherwise divides by the fade
// time.
constexpr f32 kFadeTimeEpsilon = 0.000001f;

bool IsAllZero(const Box& box)
{
    // The test is exact: an all-zero box stands for no box at all, and ComputeBoundingVolumes
    // leaves it out.
    return box.min.x == 0.0f && box.min.y == 0.0f && box.min.z == 0.0f && box.max.x == 0.0f && box.max.y == 0.0f &&
           box.max.z == 0.0f;
}

void Merge(Box& into, const Box& other)
{
    into.min.x = into.min.x < other.min.x ? into.min.x : other.min.x;
    into.min.y = into.min.y < other.min.y ? into.min.y : other.min.y;
    into.min.z = into.min.z < other.min.z ? into.min.z : other.min.z;
    into.max.x = into.max.x > other.max.x ? into.max.x : other.max.x;
    into.max.y = into.max.y > other.max.y ? into.max.y : other.max.y;
    into.max.z = into.max.z > other.max.z ? into.max.z : other.max.z;
}

} // namespace

Object::Object()
{
    transform.Invalidate();
}

Object::~Object()
{
    // A script of the current call may hold a handle to this object: it must find it gone.
    if (Game* game = Kernel::GetInstance()->GetCurrentGame(); game != nullptr)
        if (AIRuntime* runtime = game->FindAIRuntime(); runtime != nullptr)
            runtime->ForgetHandlesTo(this);
    // Done while the attributes still exist, so that they hear of the model going. The bounds are
    // not recomputed in the steps that follow, since nothing will use them.
    SetModel(nullptr);
    DestroyAttributes(ObjectType::kAll, false);
    RemoveAllKeptResources();
    for (u32 index = 0; index < ObjectControllerType::kCount; ++index)
        DestroyController(index);
    keptResources.RemoveAll(true, true);
}

void Object::Release()
{
    // A release at zero is ignored, so the count cannot go below zero and the factory is not asked
    // a second time.
    if (referenceCount == 0)
        return;
    if (--referenceCount > 0)
        return;
    if (ObjectFactory* factory = ObjectFactory::GetInstance(); factory != nullptr)
        factory->DestroyObject(this);
}

bool Object::IsVisible() const
{
    // One hidden ancestor hides everything below it, whatever the flags of the objects in between.
    for (const Object* object = this; object != nullptr; object = object->GetParent())
        if ((object->flags & kFlagVisible) == 0)
            return false;
    return true;
}

void Object::SetActivationDistances(f32 in, f32 out)
{
    activationInDistance = in;
    activationOutDistance = out;
}

void Object::SetClippingDistances(f32 in, f32 out)
{
    clippingInDistance = in;
    clippingOutDistance = out;
}

// Attributes ------------------------------------------------------------------------------

ObjectAttributes* Object::GetAttributes(u32 kindBit) const
{
    // Expects exactly one bit. A mask of several kinds equals none of them and gives null.
    for (u32 index = 0; index < ObjectType::kCount; ++index)
        if (kindBit == ObjectType::BitOf(index))
            return attributes[index];
    return nullptr;
}

bool Object::CreateAttributes(u32 kindMask, bool updateBounds)
{
    for (u32 index = 0; index < ObjectType::kCount; ++index) {
        const u32 bit = ObjectType::BitOf(index);
        // Kinds the object has already are kept as they are, so a mask may name them again without
        // losing their data.
        if ((kindMask & bit) == 0 || (kinds & bit) != 0)
            continue;
        ObjectAttributes* created = ObjectAttributes::Create(index);
        if (created == nullptr)
            continue;
        // The pointer and the kind bit are in place before the hooks run, so an attribute that
        // looks at its owner in OnCreated finds itself there. A kind that could not be made is
        // skipped above and leaves its bit clear; the result is true all the same.
        attributes[index] = created;
        kinds |= bit;
        created->SetOwner(this);
        created->OnCreated();
    }
    UpdateSceneFastAccess();
    if (updateBounds)
        ComputeBoundingVolumes();
    return true;
}

void Object::DestroyAttributes(u32 kindMask, bool updateBounds)
{
    for (u32 index = 0; index < ObjectType::kCount; ++index) {
        const u32 bit = ObjectType::BitOf(index);
        if ((kindMask & bit) == 0 || (kinds & bit) == 0)
            continue;
        ObjectAttributes::Destroy(index, attributes[index]);
        attributes[index] = nullptr;
        kinds &= ~bit;
    }
    // Bits beyond the ten kinds carry no attribute.
    kinds &= ~(kindMask & ~((1u << ObjectType::kCount) - 1));
    UpdateSceneFastAccess();
    if (updateBounds)
        ComputeBoundingVolumes();
}

void Object::RepairAttributes()
{
    // A kind bit without an attribute behind it is cleared through DestroyAttributes, so that the
    // scene's cache and the bounds follow.
    for (u32 index = 0; index < ObjectType::kCount; ++index)
        if ((kinds & ObjectType::BitOf(index)) != 0 && attributes[index] == nullptr)
            DestroyAttributes(ObjectType::BitOf(index), true);
}

// Controllers -----------------------------------------------------------------------------

bool Object::CreateController(u32 index)
{
    if (index >= ObjectControllerType::kCount)
        return false;
    const u32 bit = ObjectControllerType::BitOf(index);
    // A second creation replaces the first instead of leaking it.
    DestroyController(index);
    ObjectController* created = ObjectController::Create(index, *this);
    // The old controller is gone by now, so a failed creation leaves the slot empty and the flag
    // bit clear.
    if (created == nullptr) {
        flags &= ~bit;
        return false;
    }
    created->SetOwner(this);
    controllers[index] = created;
    flags |= bit;
    UpdateSceneFastAccess();
    return true;
}

void Object::DestroyController(u32 index)
{
    if (index >= ObjectControllerType::kCount)
        return;
    if (controllers[index] != nullptr) {
        controllers[index]->Destroy();
        controllers[index] = nullptr;
    }
    // Cleared even when the slot was empty, so the bit and the slot agree after each call.
    flags &= ~ObjectControllerType::BitOf(index);
    UpdateSceneFastAccess();
}

void Object::UpdateSceneFastAccess()
{
    if (scene != nullptr)
        scene->UpdateObjectFastAccessCache(this);
}

// Model, hierarchy, scene -------------------------------------------------------------------

bool Object::IsModelTemplate() const
{
    return model != nullptr && model->GetTemplate() == this;
}

bool Object::SetModel(ObjectModel* newModel)
{
    if (newModel == model)
        return true;
    ObjectModel* oldModel = model;
    // Asked before model changes, because IsModelTemplate looks at the current model. A template
    // takes no reference on its own model, so it must not give one back either.
    const bool wasTemplate = IsModelTemplate();
    model = newModel;
    if (newModel != nullptr && newModel->GetTemplate() != this)
        newModel->AddRef();
    // The new model gets its reference before the old one loses its own, so a new model kept alive
    // only by the old one would survive the change.
    if (oldModel != nullptr && !wasTemplate)
        oldModel->Release();
    transform.Invalidate();
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            attribute->OnModelChanged();
    return true;
}

void Object::SetParent(Object* newParent, bool keepGlobalTransform)
{
    Object* oldParent = GetParent();
    if (newParent == oldParent)
        return;
    // An object cannot hang below itself or its own descendants, nor make a chain too deep: the
    // transforms link as the objects do, so one walk up the new parent's chain finds both.
    if (newParent != nullptr && !transform.AcceptsParent(&newParent->transform))
        return;
    // The joint belongs to the old parent's shape, which SetParentSkeletonJoint reaches through
    // GetParent, so it must be unbound before the parent changes.
    if ((flags & kFlagBoundToJoint) != 0)
        SetParentSkeletonJoint(-1);
    parent = newParent;
    if (newParent != nullptr) {
        // A parented object holds one reference on itself, however often it moves.
        if (oldParent == nullptr)
            ++referenceCount;
        flags |= kFlagHasParent;
        transform.SetParent(&newParent->transform, keepGlobalTransform);
    } else {
        flags &= ~kFlagHasParent;
        transform.SetParent(nullptr, keepGlobalTransform);
    }
    OnParentChanged();
    // Gives back the reference taken when the first parent was set: a count of 1 becomes 2 under a
    // parent, stays 2 on a move to another parent and returns to 1 here. It may destroy the
    // object, so nothing may touch the object after it.
    if (newParent == nullptr)
        Release();
}

void Object::OnParentChanged()
{
    // The transform is updated before the bounds, which can depend on the global position, and the
    // attributes are told last, when both are current.
    transform.Invalidate();
    transform.Update();
    ComputeBoundingVolumes();
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            attribute->OnParentChanged();
}

void Object::SetParentSkeletonJoint(i32 joint)
{
    if (joint == parentSkeletonJoint)
        return;
    Object* owner = GetParent();
    ObjectAttributes* shape = owner != nullptr ? owner->attributes[kShapeIndex] : nullptr;
    // The old joint is unbound before the new one is bound; -1 stands for no joint. When the
    // parent has no shape only the index and the flag below are set.
    if (shape != nullptr) {
        if (parentSkeletonJoint != -1)
            shape->BindTransformToJoint(parentSkeletonJoint, &transform, false);
        if (joint != -1)
            shape->BindTransformToJoint(joint, &transform, true);
    }
    parentSkeletonJoint = joint;
    flags = joint != -1 ? flags | kFlagBoundToJoint : flags & ~kFlagBoundToJoint;
}

bool Object::IsAncestorOf(const Object* other) const
{
    if (other == nullptr)
        return false;
    // The search begins at the parent, so an object is not its own ancestor.
    for (const Object* up = other->GetParent(); up != nullptr; up = up->GetParent())
        if (up == this)
            return true;
    return false;
}

void Object::SetScene(Scene* newScene)
{
    if (newScene == scene)
        return;
    // Told while scene still holds the old one: NAVController resets itself in this hook and needs
    // the old scene's graph to release its nodes.
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            attribute->OnSceneChanging(newScene);
    for (ObjectController* controller : controllers)
        if (controller != nullptr)
            controller->OnSceneChanging();
    scene = newScene;
    if (newScene != nullptr)
        ++referenceCount;
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            attribute->OnSceneChanged();
    for (ObjectController* controller : controllers)
        if (controller != nullptr)
            controller->OnSceneChanged();
    // Last, because it may destroy the object; the hooks above have all run by then.
    if (newScene == nullptr)
        Release();
}

u32 Object::GetGroupChildCount() const
{
    // Children are those of the group attribute; an object without one counts as having none.
    const ObjectAttributes* group = attributes[kGroupIndex];
    return group != nullptr ? group->GetChildCount() : 0;
}

Object* Object::GetGroupChildAt(u32 index) const
{
    const ObjectAttributes* group = attributes[kGroupIndex];
    return group != nullptr ? group->GetChildAt(index) : nullptr;
}

// Bounding volumes --------------------------------------------------------------------------

void Object::ComputeBoundingVolumes()
{
    bool hasBox = false;
    for (u32 index : kBoundingOrder) {
        ObjectAttributes* attribute = attributes[index];
        if (attribute == nullptr)
            continue;
        // The first kind that reports a box sets the bounds, and the kinds after it can only
        // enlarge them.
        if (!hasBox) {
            hasBox = attribute->ComputeBoundingBox(boundingBox);
            continue;
        }
        Box extra;
        attribute->ComputeBoundingBox(extra);
        // Merging an all-zero box would stretch the bounds to the world's origin: an object
        // spanning 10 to 11 in x would come to span 0 to 11.
        if (!IsAllZero(extra))
            Merge(boundingBox, extra);
    }
    // Without a usable box the object gets a unit cube around its position, so the tests that
    // follow have something to work on. At (2, 0, 0) it spans 1.5 to 2.5 in x, and the sphere's
    // radius is half the diagonal, about 0.87.
    if (!hasBox || IsAllZero(boundingBox)) {
        const Vector3 position = transform.ComputeGlobalTranslation();
        const Vector3 half{0.5f, 0.5f, 0.5f};
        boundingBox.min = position - half;
        boundingBox.max = position + half;
    }
    sphereCenter = (boundingBox.min + boundingBox.max) * 0.5f;
    // Half the diagonal, so the sphere encloses the whole box and PassesActivationTests may reject
    // by the sphere first.
    sphereRadius = (boundingBox.max - boundingBox.min).GetLength() * 0.5f;
    sphereCenterDistance = sphereCenter.GetLength();
    state &= ~kStateBoundsOutOfDate;
    // After the volumes are final, so that the scene sorts the object by its new bounds.
    if (scene != nullptr)
        scene->UpdateObjectSector(this);
}

void Object::UpdateBoundingVolumes()
{
    // Children go first, so that a group's own box is computed when theirs are up to date.
    const u32 count = GetGroupChildCount();
    for (u32 i = 0; i < count; ++i)
        if (Object* child = GetGroupChildAt(i); child != nullptr)
            child->UpdateBoundingVolumes();
    if ((state & kStateBoundsOutOfDate) != 0)
        ComputeBoundingVolumes();
}

void Object::InvalidateBoundingVolumesInternal(bool upward, bool downward)
{
    state |= kStateBoundsOutOfDate;
    if (upward)
        if (Object* up = GetParent(); up != nullptr)
            up->InvalidateBoundingVolumesInternal(true, false);
    if (downward) {
        const u32 count = GetGroupChildCount();
        for (u32 i = 0; i < count; ++i)
            if (Object* child = GetGroupChildAt(i); child != nullptr)
                child->InvalidateBoundingVolumesInternal(false, true);
    }
}

// Per frame ---------------------------------------------------------------------------------

void Object::UpdateDistanceFade(f32 distance, f32 dt)
{
    if ((flags & kFlagDistanceClipping) == 0)
        return;
    const f32 full = fadeTime;
    // Switches at once. Between the two distances the value stays as it was, so an object near the
    // limit does not flicker.
    if (full <= kFadeTimeEpsilon) {
        if (distance <= clippingInDistance)
            fadeValue = 1.0f;
        else if (distance >= clippingOutDistance)
            fadeValue = 0.0f;
        return;
    }
    // One signed timer serves both directions: 0 to full fades in, 0 to -full fades out. A change
    // of direction starts again from zero.
    f32 timer = fadeTimer;
    if (distance <= clippingInDistance) {
        if (timer >= full)
            return;
        timer = (timer > 0.0f ? timer : 0.0f) + dt;
        timer = timer < full ? timer : full;
    } else if (distance >= clippingOutDistance) {
        if (timer <= -full)
            return;
        timer = (timer < 0.0f ? timer : 0.0f) - dt;
        timer = timer > -full ? timer : -full;
    } else if (timer > 0.0f && timer < full) {
        timer = timer + dt < full ? timer + dt : full;
    } else if (timer < 0.0f && timer > -full) {
        timer = timer - dt > -full ? timer - dt : -full;
    } else {
        return;
    }
    fadeTimer = timer;
    // With a fade time of 2 a timer of 0.5 gives 0.25 on the way in, and -0.5 gives 0.75 on the
    // way out.
    fadeValue = timer >= 0.0f ? timer / full : (timer + full) / full;
}

void Object::UpdateControllers(const Object* camera, f32 dt)
{
    // Navigation comes first, so sound, animation and AI work with the position of this frame.
    // Dynamics is not updated here.
    static constexpr Index kOrder[] = {ObjectControllerType::kIndexNavigation, ObjectControllerType::kIndexSound,
                                       ObjectControllerType::kIndexAnimation, ObjectControllerType::kIndexAI};
    for (Index index : kOrder)
        if (controllers[index] != nullptr)
            controllers[index]->Update(camera, dt);
    if (attributes[kSfxIndex] != nullptr)
        attributes[kSfxIndex]->Update(dt);
}

void Object::OnActivate()
{
    if (ObjectController* ai = controllers[ObjectControllerType::kIndexAI]; ai != nullptr)
        ai->OnObjectActivated();
    if (ObjectController* sound = controllers[ObjectControllerType::kIndexSound]; sound != nullptr)
        sound->OnObjectActivated();
    if (attributes[kColliderIndex] != nullptr)
        attributes[kColliderIndex]->OnObjectActivated();
}

void Object::OnDeactivate()
{
    if (ObjectController* ai = controllers[ObjectControllerType::kIndexAI]; ai != nullptr)
        ai->OnObjectDeactivated();
    if (ObjectController* sound = controllers[ObjectControllerType::kIndexSound]; sound != nullptr)
        sound->OnObjectDeactivated();
    if (attributes[kColliderIndex] != nullptr)
        attributes[kColliderIndex]->OnObjectDeactivated();
}

bool Object::Update(bool force)
{
    const bool changed = force || transform.IsStale();
    if (changed)
        transform.Update();
    bool anyChanged = changed;
    const u32 count = GetGroupChildCount();
    for (u32 i = 0; i < count; ++i)
        if (Object* child = GetGroupChildAt(i); child != nullptr)
            anyChanged = child->Update(changed) || anyChanged;
    if (!anyChanged) {
        if ((state & kStateBoundsOutOfDate) != 0)
            ComputeBoundingVolumes();
        return false;
    }
    // Reached also when only a descendant changed: the result true climbs the tree, and each group
    // on the way recomputes its bounds from the moved child.
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            attribute->OnTransformUpdated();
    if (ObjectController* sound = controllers[ObjectControllerType::kIndexSound]; sound != nullptr)
        sound->OnObjectTransformChanged();
    if (ObjectController* dynamics = controllers[ObjectControllerType::kIndexDynamics]; dynamics != nullptr)
        dynamics->OnObjectTransformChanged();
    ComputeBoundingVolumes();
    return true;
}

bool Object::PassesActivationTests(const Object* camera, const Frustum* cameraFrustum, f32 distance) const
{
    if ((flags & kFlagFrustumActivation) != 0 && cameraFrustum != nullptr) {
        // Rejects by the sphere when it lies wholly behind one plane: with radius 2, a centre at
        // distance -2 or less. The box test after it is closer and runs only for what is left.
        for (const Plane& plane : cameraFrustum->planes)
            if (plane.GetDistance(sphereCenter) <= -sphereRadius)
                return false;
        if (!cameraFrustum->IntersectsBox(boundingBox))
            return false;
    }
    // An object that needs a zone but has no scene can be in none, so it fails.
    if ((flags & kFlagZoneActivation) != 0 && (scene == nullptr || !scene->IsInActivationZone(*this)))
        return false;
    if ((flags & kFlagDistanceActivation) != 0 && camera != nullptr) {
        // Two limits keep an object near the edge from switching each frame. With 50 in and 60
        // out, an object at 55 stays active if it was and inactive if it was not. The negated
        // comparison also turns away a distance that is not a number.
        const f32 limit = IsActive() ? activationOutDistance : activationInDistance;
        if (!(distance < limit))
            return false;
    }
    return true;
}

void Object::UpdateActivation(const Object* camera, const Frustum* cameraFrustum, f32 dt)
{
    // An object about to be destroyed keeps its present state: no hooks, no fade and no
    // controllers.
    if ((state & kStateDestructionPending) != 0)
        return;
    // Read before state changes, so that OnActivate and OnDeactivate run only on an actual switch.
    const bool wasActive = IsActive();
    const f32 distance =
        camera != nullptr ? (sphereCenter - camera->transform.ComputeGlobalTranslation()).GetLength() : 0.0f;
    if ((flags & kFlagForcedInactive) != 0) {
        state &= ~kStateActive;
        if (wasActive)
            OnDeactivate();
        // The fade goes on while the object is forced inactive, so its value is still right when
        // the force is lifted.
        if (camera != nullptr)
            UpdateDistanceFade(distance, dt);
        return;
    }
    constexpr u32 kTested = kFlagDistanceActivation | kFlagDistanceClipping | kFlagFrustumActivation |
                            kFlagZoneActivation;
    // An object with none of these flags, or an update without a camera, passes straight on to
    // active. Distance clipping alone affects the fade and not the activation, as
    // PassesActivationTests does not look at it.
    if (camera != nullptr && (flags & kTested) != 0) {
        const bool active = PassesActivationTests(camera, cameraFrustum, distance);
        UpdateDistanceFade(distance, dt);
        if (!active) {
            state &= ~kStateActive;
            if (wasActive)
                OnDeactivate();
            return;
        }
    }
    state |= kStateActive;
    if (!wasActive)
        OnActivate();
    constexpr u32 kUpdatedControllers = ObjectControllerType::kAI | ObjectControllerType::kAnimation |
                                        ObjectControllerType::kNavigation | ObjectControllerType::kSound;
    // Spares the call for objects that have nothing to update. Without a camera it is made
    // regardless.
    if (camera == nullptr || (kinds & ObjectType::kSfx) != 0 || (flags & kUpdatedControllers) != 0)
        UpdateControllers(camera, dt);
}

// Others ------------------------------------------------------------------------------------

void Object::SetForceInactive(bool forced, bool recursive)
{
    // Only the flag changes here; the object becomes inactive, and its hooks run, at the next
    // UpdateActivation.
    flags = forced ? flags | kFlagForcedInactive : flags & ~kFlagForcedInactive;
    if (!recursive)
        return;
    const u32 count = GetGroupChildCount();
    for (u32 i = 0; i < count; ++i)
        if (Object* child = GetGroupChildAt(i); child != nullptr)
            child->SetForceInactive(forced, true);
}

void Object::Reset()
{
    // Includes dynamics, unlike the order in UpdateControllers. Navigation goes first and gives up
    // its node claims and path.
    static constexpr Index kOrder[] = {ObjectControllerType::kIndexNavigation, ObjectControllerType::kIndexDynamics,
                                       ObjectControllerType::kIndexSound, ObjectControllerType::kIndexAnimation,
                                       ObjectControllerType::kIndexAI};
    for (Index index : kOrder)
        if (controllers[index] != nullptr)
            controllers[index]->Reset();
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            attribute->Reset();
}

bool Object::CopyFrom(const Object& source, bool copyModel)
{
    // Copying onto itself has to stop here: CopyKeptResourcesFrom empties its own list before it
    // reads the source's.
    if (&source == this)
        return true;
    if (copyModel)
        SetModel(source.model);
    // The state is taken together with the bounds below, so a source whose bounds are out of date
    // hands on that mark too.
    state = source.state;
    activationInDistance = source.activationInDistance;
    activationOutDistance = source.activationOutDistance;
    clippingInDistance = source.clippingInDistance;
    clippingOutDistance = source.clippingOutDistance;
    fadeTime = source.fadeTime;
    fadeTimer = source.fadeTimer;
    fadeValue = source.fadeValue;
    boundingBox = source.boundingBox;
    sphereCenter = source.sphereCenter;
    sphereRadius = source.sphereRadius;
    const Transform& from = source.transform;
    // Only the local parts are taken. The parent is not copied, so the copy stands relative to its
    // own parent.
    transform.SetLocalParts(from.GetFlags(), from.GetTranslation(), from.GetRotation(), from.GetScale(),
                            from.GetShear());
    // Bits outside kCopiedFlags keep this object's value. If the mask were 0x0F, own flags 0xA3
    // and source flags 0x5C would give 0xAC.
    flags = (flags & ~kCopiedFlags) | (source.flags & kCopiedFlags);
    // Follows the transform, because a navigation controller that takes over the source's node
    // places the object itself.
    CopyControllersFrom(source);
    CopyAttributesFrom(source);
    CopyKeptResourcesFrom(source);
    return true;
}

void Object::CopyControllersFrom(const Object& source)
{
    for (u32 index = 0; index < ObjectControllerType::kCount; ++index) {
        const ObjectController* theirs = source.controllers[index];
        if (theirs == nullptr) {
            if (controllers[index] != nullptr)
                DestroyController(index);
            continue;
        }
        if (controllers[index] == nullptr && !CreateController(index))
            continue;
        // Both sides come from the same index, hence the same type, which NAVController::CopyFrom
        // relies on for its cast.
        controllers[index]->CopyFrom(*theirs);
    }
}

void Object::CopyAttributesFrom(const Object& source)
{
    // First the set of kinds is made equal, then the contents are copied, so an attribute copying
    // itself finds the others in place. The bounds are not recomputed, as CopyFrom has taken the
    // source's.
    for (u32 index = 0; index < ObjectType::kCount; ++index) {
        const u32 bit = ObjectType::BitOf(index);
        const bool theirs = source.attributes[index] != nullptr;
        if (!theirs && attributes[index] != nullptr)
            DestroyAttributes(bit, false);
        else if (theirs && attributes[index] == nullptr)
            CreateAttributes(bit, false);
    }
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            attribute->CopyFrom(source);
}

void Object::CopyKeptResourcesFrom(const Object& source)
{
    // A resource held by both objects survives this, since the source has its own reference.
    RemoveAllKeptResources();
    // The source holds each resource once already: no search.
    for (Resource* resource : source.keptResources) {
        // A reference is taken only for an entry that was really added, so RemoveAllKeptResources
        // releases exactly what is held.
        if (resource != nullptr && keptResources.Add(resource) != kInvalidIndex)
            resource->AddRef();
    }
}

void Object::TakeKeptResources(Resource* const* list, u32 count)
{
    // Every entry, those kept already first, sorted by resource and then by place: the first of
    // each run is the one that stays.
    const u32 held = keptResources.GetCount();
    std::vector<std::pair<Resource*, u32>> order;
    order.reserve(size_t(held) + count);
    for (u32 i = 0; i < held; ++i)
        order.emplace_back(keptResources[i], i);
    for (u32 i = 0; i < count; ++i)
        order.emplace_back(list[i], held + i);
    std::sort(order.begin(), order.end());
    std::vector<bool> fresh(count, false);
    for (size_t i = 0; i < order.size(); ++i) {
        // With A held and the list B, A, B, null, the held A has place 0 and so comes before the
        // listed A. Only the first B is fresh; the listed A and the second B are released, and the
        // null is passed over.
        const bool first = i == 0 || order[i - 1].first != order[i].first;
        if (first && order[i].second >= held && order[i].first != nullptr)
            fresh[order[i].second - held] = true;
    }
    // Goes through the list in its given order, so the kept resources do not end up in the order
    // of their addresses.
    for (u32 i = 0; i < count; ++i) {
        if (fresh[i] && keptResources.Add(list[i]) != kInvalidIndex)
            continue;
        if (list[i] != nullptr)
            list[i]->Release();
    }
}

bool Object::AddKeptResource(Resource* resource)
{
    // Takes a reference of its own and leaves the caller's alone, unlike TakeKeptResources. False
    // means null, already kept or not added.
    if (resource == nullptr || !keptResources.AddIfNotPresent(resource))
        return false;
    resource->AddRef();
    return true;
}

void Object::RemoveAllKeptResources()
{
    while (!keptResources.IsEmpty()) {
        const u32 last = keptResources.GetCount() - 1;
        Resource* resource = keptResources[last];
        // The entry leaves the list before its reference is released, so whatever the release sets
        // off does not find it here. Working from the end moves no other entries.
        keptResources.RemoveAt(last);
        if (resource != nullptr)
            resource->Release();
    }
}

// Searches ----------------------------------------------------------------------------------

bool Object::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipModel)
{
    bool found = false;
    // A template leaves out its own model. Here and below the call stands before the or, so each
    // search is made even after something was found.
    if (!skipModel && model != nullptr && !IsModelTemplate())
        found = model->SearchReferencedResources(type, resources, filter) || found;
    for (Index index : {ObjectControllerType::kIndexAI, ObjectControllerType::kIndexAnimation,
                        ObjectControllerType::kIndexSound})
        if (controllers[index] != nullptr)
            found = controllers[index]->SearchReferencedResources(type, resources, filter) || found;
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            found = attribute->SearchReferencedResources(type, resources, filter, skipModel) || found;
    // The kept resources are as many as the object's record lists.
    ResourceRefAdder adder(resources);
    for (Resource* resource : keptResources) {
        if (resource == nullptr || (type != ResourceType::kAny && resource->GetType() != type))
            continue;
        // The filter restricts the listing to modified resources, but an unmodified one is still
        // searched for what it refers to.
        if (!filter || resource->IsModified(false))
            found = adder.Add(ResourceRef(u8(resource->GetType()), resource->GetName())) || found;
        found = resource->SearchReferencedResources(type, resources, filter) || found;
    }
    return found;
}

bool Object::CombineGroupChildren(Object* target, const String& meshName, bool temporaryMesh)
{
    return ObjectGroupMeshCombiner::Combine(*this, target, meshName, temporaryMesh);
}

bool Object::SearchReferencedModels(u32 type, Array<ObjectModel*>& models)
{
    bool found = false;
    if (model != nullptr && !IsModelTemplate()) {
        // Each model is listed once, and the models it refers to are searched after it.
        found = models.AddIfNotPresent(model);
        found = model->SearchReferencedModels(type, models) || found;
    }
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            found = attribute->SearchReferencedModels(type, models) || found;
    return found;
}

} // namespace Corvane::EngineCore
