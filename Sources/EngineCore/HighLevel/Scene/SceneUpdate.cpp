// The scene's frame: physics, object activation, controllers, colour-grading fade, sensors,
// ocean and music; and the pause, which holds the game's object messages until it ends.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Maths/Frustum.h"

#include <utility>

namespace Corvane::EngineCore {

namespace {

MessageManager* FindCurrentMessageManager()
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetMessageManager() : nullptr;
}

// The bits that make the camera test an object; without any of them it is simply active.
constexpr u32 kTestedFlags = Object::kFlagDistanceActivation | Object::kFlagDistanceClipping |
                             Object::kFlagFrustumActivation | Object::kFlagZoneActivation;
// Active objects with one of these controllers (or an sfx attribute) run their controllers.
constexpr u32 kRunControllers = ObjectControllerType::kAI | ObjectControllerType::kAnimation |
                                ObjectControllerType::kNavigation | ObjectControllerType::kSound;

bool IsInFrustum(const Object& object, const Frustum& frustum)
{
    const Vector3& center = object.GetBoundingSphereCenter();
    const f32 radius = object.GetBoundingSphereRadius();
    for (const Plane& plane : frustum.planes)
        if (plane.GetDistance(center) <= -radius)
            return false;
    return frustum.IntersectsBox(object.GetBoundingBox());
}

} // namespace

void Scene::Update(i32 frame, f32 dt)
{
    if (frame != -1) {
        if (frame == lastUpdateFrame)
            return;
        lastUpdateFrame = frame;
    }
    if (Kernel::GetInstance()->IsShutdownRequested())
        return;
    if (navigationManager != nullptr)
        navigationManager->BeginFrame();
    if (IsPaused()) {
        UpdatePaused();
    } else {
        if (dynamicsManager != nullptr)
            dynamicsManager->Update(dt * environment.dynamicsTimeFactor);
        sensorObjects.RemoveAll(false, true);
        leftSensorObjects = 0;
        if (activeCamera == nullptr)
            UpdateWithoutCamera(dt);
        else
            UpdateWithCamera(dt);
        f32& elapsed = environment.colorGradingFadeElapsed;
        const f32 fadeTime = environment.colorGradingFadeTime;
        if (elapsed < fadeTime)
            elapsed = elapsed + dt < fadeTime ? elapsed + dt : fadeTime;
        UpdateSensors();
        if (HasOcean())
            UpdateOcean(dt);
    }
    if (soundManager != nullptr)
        soundManager->Update(dt);
}

void Scene::UpdatePaused()
{
    if ((flags & kFlagPausePending) == 0)
        return;
    if (MessageManager* messages = FindCurrentMessageManager())
        messages->TakeObjectMessages(pausedMessages);
    flags &= ~u32(kFlagPausePending);
}

void Scene::SetPaused(bool pause)
{
    if (pause == IsPaused())
        return;
    if (pause) {
        flags |= kFlagPaused | kFlagPausePending;
        return;
    }
    flags &= ~u32(kFlagPaused | kFlagPausePending);
    if (MessageManager* messages = FindCurrentMessageManager())
        messages->RestoreMessages(pausedMessages);
}

[[gnu::always_inline]] inline void Scene::CollectSensorObject(Object& object)
{
    if (!object.HasKinds(ObjectType::kSensor) || !object.IsActive()) [[likely]]
        return;
    const auto* sensors = static_cast<const ObjectSensorAttributes*>(object.GetAttributes(ObjectType::kSensor));
    if (sensors != nullptr && (sensors->GetBits() & ObjectSensorAttributes::kBitSomeActive) != 0)
        object.SetSensorListPlace(sensorObjects.Add(&object));
}

// Objects with any of these flags or kinds take the full activation path below; the rest, most
// objects of a scene, are decided by their activation distance alone, or are simply active.
// Cameras go the full way too, so that the one test also keeps the scene's own camera, which is
// updated after the others, off the short path.
constexpr u32 kFullActivationFlags = Object::kFlagForcedInactive | Object::kFlagFrustumActivation |
                                     Object::kFlagZoneActivation | Object::kFlagDistanceClipping | kRunControllers;
constexpr u32 kFullActivationKinds = ObjectType::kSfx | ObjectType::kSensor | ObjectType::kCamera;

// Inlined into the object loop: it runs for most objects of the scene each frame. Whether an
// object lies inside its activation distance follows no pattern from one object to the next, so
// that result is computed without a branch; only the rare transitions branch.
[[gnu::always_inline]] inline bool Scene::IsActiveByDistance(const Object& object, const Vector3& cameraPosition)
{
    if ((object.GetFlags() & Object::kFlagDistanceActivation) == 0)
        return true;
    const bool wasActive = object.IsActive();
    const f32 distance = (object.GetBoundingSphereCenter() - cameraPosition).GetLength();
    return (wasActive & (distance < object.GetActivationOutDistance())) |
           (!wasActive & (distance < object.GetActivationInDistance()));
}

[[gnu::always_inline]] inline void Scene::ActivateByDistance(Object& object, const Vector3& cameraPosition)
{
    const bool wasActive = object.IsActive();
    const bool active = IsActiveByDistance(object, cameraPosition);
    object.SetState(Object::kStateActive, active);
    if (active != wasActive) [[unlikely]] {
        if (active)
            object.OnActivate();
        else
            object.OnDeactivate();
    }
}

void Scene::ActivateFromCamera(Object& object, const Object& camera, const Vector3& cameraPosition,
                               const Frustum* frustum, f32 dt)
{
    const u32 objectFlags = object.GetFlags();
    const bool wasActive = object.IsActive();
    bool active = true;
    if ((objectFlags & Object::kFlagForcedInactive) != 0) {
        active = false;
        object.SetState(Object::kStateActive, false);
        if ((objectFlags & Object::kFlagDistanceClipping) != 0)
            object.UpdateDistanceFade((object.GetBoundingSphereCenter() - cameraPosition).GetLength(), dt);
        if (wasActive)
            object.OnDeactivate();
        return;
    }
    if ((objectFlags & kTestedFlags) != 0) {
        const f32 distance = (object.GetBoundingSphereCenter() - cameraPosition).GetLength();
        if ((objectFlags & Object::kFlagFrustumActivation) != 0 && frustum != nullptr)
            active = IsInFrustum(object, *frustum);
        if (active && (objectFlags & Object::kFlagZoneActivation) != 0)
            active = IsInActivationZone(object);
        if (active && (objectFlags & Object::kFlagDistanceActivation) != 0)
            active = distance < (wasActive ? object.GetActivationOutDistance() : object.GetActivationInDistance());
        object.SetState(Object::kStateActive, active);
        if ((objectFlags & Object::kFlagDistanceClipping) != 0)
            object.UpdateDistanceFade(distance, dt);
    } else {
        object.SetState(Object::kStateActive, true);
    }
    if (wasActive && !active)
        object.OnDeactivate();
    else if (!wasActive && active)
        object.OnActivate();
    if (active && (object.HasKinds(ObjectType::kSfx) || (objectFlags & kRunControllers) != 0))
        object.UpdateControllers(&camera, dt);
}

// Object AI runs inside the walks below and may add objects to the scene or remove them (and
// free them with their last reference). The walk therefore counts on the table's change count:
// while it stays the same, the next slot holds the next object; when it moved, the place is
// found again by ID after the object just visited. A removed object is passed over, and objects
// added during the walk wait for the next frame when their IDs lie past the last one walked.
// The object being visited is kept alive by the scene if it leaves the table meanwhile.
// Objects for which settled() is true are passed over with no visit and none of that
// bookkeeping: settled() only reads the object, so it can neither change the table nor free
// anything, and this is the path most objects take each frame.
u32 Scene::NextObjectIndexAfter(u32 id) const
{
    u32 index = 0;
    if (!objects.SearchInsertionIndex(id, index) && objects.SearchIndex(id, index))
        ++index;
    return index;
}

template <typename Settled, typename Visit>
void Scene::WalkObjects(Settled settled, Visit visit)
{
    u32 end = objects.GetCount();
    if (end == 0)
        return;
    const u32 lastID = objects.GetKeyAt(end - 1);
    u32 changes = objectTableChanges;
    ObjectWalk walk;
    walk.outer = objectWalks;
    objectWalks = &walk;
    // Read run by run: the table's storage stays put while its change count does.
    Object* const* run = nullptr;
    u32 runLeft = 0;
    for (u32 i = 0; i < end;) {
        if (runLeft == 0)
            run = objects.GetValues().RunAt(i, runLeft);
        Object* object = *run++;
        --runLeft;
        if ((object->GetState() & Object::kStateDestructionPending) != 0 || settled(std::as_const(*object))) {
            ++i;
            continue;
        }
        // The table keys each object by its ID.
        const u32 id = object->GetID();
        walk.object = object;
        visit(*object);
        if (objectTableChanges == changes) [[likely]] {
            ++i;
            continue;
        }
        if (walk.held) {
            walk.held = false;
            object->Release();
        }
        changes = objectTableChanges;
        end = NextObjectIndexAfter(lastID);
        i = NextObjectIndexAfter(id);
        runLeft = 0;
    }
    objectWalks = walk.outer;
}

void Scene::UpdateWithoutCamera(f32 dt)
{
    WalkObjects([](const Object&) { return false; },
                [&](Object& object) {
                    object.UpdateActivation(nullptr, nullptr, dt);
                    CollectSensorObject(object);
                });
}

void Scene::UpdateWithCamera(f32 dt)
{
    Object& camera = *activeCamera;
    camera.AddRef();
    const auto* cameraAttributes = static_cast<const ObjectCameraAttributes*>(camera.GetAttributes(ObjectType::kCamera));
    const Frustum* frustum = cameraAttributes != nullptr ? &cameraAttributes->GetFrustum() : nullptr;
    const Vector3 position = camera.GetTransform().ComputeGlobalTranslation();
    // Most objects are decided by their distance alone and keep their state from one frame to
    // the next: with nothing to write and nothing to call, they are passed over.
    auto byDistance = [](const Object& object) {
        return ((object.GetFlags() & kFullActivationFlags) | (object.GetKinds() & kFullActivationKinds)) == 0;
    };
    WalkObjects(
        [&](const Object& object) {
            return byDistance(object) && IsActiveByDistance(object, position) == object.IsActive();
        },
        [&](Object& object) {
            if (byDistance(object)) {
                ActivateByDistance(object, position);
                return;
            }
            if (&object != &camera)
                ActivateFromCamera(object, camera, position, frustum, dt);
            CollectSensorObject(object);
        });
    // A camera that left the scene or stopped being its camera during the walk is not updated.
    if (activeCamera == &camera && camera.GetScene() == this)
        UpdateCameraAfterObjects(camera, dt);
    camera.Release();
}

void Scene::UpdateCameraAfterObjects(Object& camera, f32 dt)
{
    camera.UpdateControllers(nullptr, dt);
    Object* top = &camera;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    top->Update(true);
    UpdateObjectSector(&camera);
}

} // namespace Corvane::EngineCore
