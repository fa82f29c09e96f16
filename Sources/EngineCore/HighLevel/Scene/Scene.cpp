/*
 * Keeps a scene's contents and the tables derived from them in step. The object table, keyed by
 * scene ID, is the authority; the fast-access lists, tags, sectors and sensor list refer to the
 * same objects and are brought up to date as objects enter and leave. Adding runs from ID choice
 * through the table and lists to group children and the first update, while removal takes the
 * object out of the table first and lets go of it last. Tags and activation zones are charged to
 * budget shares, and a failed step gives its charge back. Managers are created with the scene and
 * may be null, so the methods test them before use; they must outlive Empty, which clears through
 * them.
 */
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace Corvane::EngineCore {

namespace {

// The fifteen fast-access lists: the bit each tests, in the attribute word or the controller word.
struct FastAccessBit {
    // True tests the bit against the object's GetFlags() word, false against GetKinds(). The same
    // bit value can stand in both halves of the table: 0x40 is list 6 for kinds and list 10 for
    // controllers.
    bool controller;
    u32 bit;
};
// The ten attribute entries must stay first and in one block: GetAttributeListIndex searches
// entries 0 to 9 only, and would otherwise take a controller bit for a kind.
constexpr FastAccessBit kFastAccessBits[Scene::kFastAccessListCount] = {
    {false, 0x1},   {false, 0x2},   {false, 0x4},   {false, 0x8},   {false, 0x10},
    {false, 0x20},  {false, 0x40},  {false, 0x80},  {false, 0x100}, {false, 0x200},
    {true, 0x40},   {true, 0x80},   {true, 0x200},  {true, 0x100},  {true, 0x400},
};

constexpr u32 kDistanceFadeFlag = Object::kFlagDistanceClipping;
// Group, light, sfx, shape, reflector, projector: the kinds whose fade follows the camera.
constexpr u32 kFadedKinds = 0x31E;
constexpr f32 kInstantFadeStep = 1000.0f;

// Picks the word the list's entry names and tests its one bit; `list` must be below
// kFastAccessListCount.
bool HasFastAccessBit(const Object& object, u32 list)
{
    const FastAccessBit& entry = kFastAccessBits[list];
    return ((entry.controller ? object.GetFlags() : object.GetKinds()) & entry.bit) != 0;
}

// Runtime IDs have the top bit set, which the signed cast turns into a negative number: 0x80000005
// is a runtime ID, 5 is not. Such objects keep their ID when added and are left out of the saved
// count.
bool IsRuntimeID(u32 objectID)
{
    return i32(objectID) < 0;
}

// Hands back null when the allocation fails, and the scene then runs without that manager. On
// success the manager knows its scene before anyone else sees it.
template <typename T, typename... Args>
T* NewManager(MemoryTag tag, Scene* scene)
{
    T* manager = CORVANE_NEW(T, tag);
    if (manager != nullptr)
        manager->SetScene(scene);
    return manager;
}

// Takes the pointer by reference and leaves it null, so a second call does nothing.
template <typename T>
void DeleteManager(T*& manager)
{
    if (manager != nullptr)
        Memory::Free(manager, true);
    manager = nullptr;
}

} // namespace

// Life ------------------------------------------------------------------------------------------

Scene::Scene()
{
    headerVariant = u8(Kernel::GetInstance()->GetDefaultHeaderVariant());
    CreateManagers();
}

Scene::~Scene()
{
    // Preloading has to stop before the contents go, and the managers have to stay until Empty has
    // cleared them. Empty is told that the scene is not reused, which spares recreating a dynamics
    // world that DestroyManagers frees next.
    StopPreloading(true);
    Empty(false);
    DestroyManagers();
    // A game makes and closes scenes as it likes, under names of its own.
    if (!name.IsEmpty() && LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 24))
        Log::MessageF(LogCategory::None, "Closed Scene '%.*s%s'", LogBudget::LongQuoteLength(name.GetBuffer()), name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()));
    if (SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory(); factory != nullptr)
        factory->RemoveScene(this);
}

void Scene::CreateManagers()
{
    soundManager = NewManager<SceneSoundManager>(MemoryCategory::Sounds, this);
    navigationManager = NewManager<SceneNavigationManager>(MemoryCategory::Navigation, this);
    dynamicsManager = NewManager<SceneDynamicsManager>(MemoryCategory::Dynamics, this);
    lightmapManager = NewManager<SceneLightmapManager>(MemoryCategory::Textures, this);
    sectorManager = NewManager<SceneSectorManager>(MemoryCategory::Sectoring, this);
}

void Scene::DestroyManagers()
{
    DeleteManager(navigationManager);
    DeleteManager(dynamicsManager);
    DeleteManager(lightmapManager);
    DeleteManager(sectorManager);
    DeleteManager(soundManager);
}

String Scene::GetDataProfileName() const
{
    return Kernel::GetInstance()->GetCurrentDataProfileName();
}

// Takes the scene back to a blank state without destroying it or its managers. With `forReuse` the
// dynamics world is made anew as well, so that objects can be added again.
void Scene::Empty(bool forReuse)
{
    if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 24))
        Log::MessageF(LogCategory::Debug, "Clearing scene '%.*s%s'", LogBudget::LongQuoteLength(name.GetBuffer()), name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()));
    DestroyAllActivationZones();
    RemoveAllUsers();
    ResetBackgroundMaps();
    // Gives back the reference SetActiveCamera took, while the camera is still listed in the
    // scene.
    if (activeCamera != nullptr)
        activeCamera->Release();
    activeCamera = nullptr;
    for (GFXTexture*& face : skyBox) {
        if (face != nullptr)
            face->Release();
        face = nullptr;
    }
    DestroyOcean(false);
    Kernel* kernel = Kernel::GetInstance();
    // The kernel must not go on naming an emptied scene as the current one.
    if (kernel->GetCurrentScene() == this)
        kernel->SetCurrentScene(nullptr);
    if (lightmapManager != nullptr)
        lightmapManager->Clear();
    if (sectorManager != nullptr)
        sectorManager->Clear();
    if (soundManager != nullptr)
        soundManager->Clear();
    RemoveAllObjects();
    DestroyTerrain();
    ClearFastAccessCache();
    // Runs after RemoveAllObjects, so the objects have left the scene before the world is
    // replaced.
    if (dynamicsManager != nullptr && forReuse)
        dynamicsManager->RecreateWorld();
    if (navigationManager != nullptr)
        navigationManager->Clear();
    nextObjectID = 1;
    ReleaseEnvironmentTextures();
    environment = SceneEnvironment::MakeCleared();
    dynamicShadowsMode = 0;
    objects.RemoveAll(false);
    RemoveAllTags();
    objectTags.RemoveAll(false);
    sensorObjects.RemoveAll(false, true);
    // Counts the holes in the sensor list, so it goes back to 0 together with the list.
    leftSensorObjects = 0;
    usersPresent.RemoveAll(false);
    sensorContacts.RemoveAll(false);
    terrainFocusObjects.RemoveAll(false, true);
    // The loaded flag is read before the mask below clears the flag bits, and the factory hears
    // only of scenes that were loaded.
    if ((flags & kFlagLoaded) != 0)
        if (SceneFactory* factory = kernel->GetSceneFactory(); factory != nullptr)
            factory->OnSceneUnloaded(this);
    // 0x7B is binary 0111 1011: bits 0, 1 and 3 to 6 are cleared, while bit 2 (0x4) and the bits
    // from 0x80 up survive the emptying.
    flags &= ~u32(0x7B);
}

// Resets the objects in place: none leaves the table and the IDs stay. Each object's sector is
// worked out again straight after its reset, before the dynamics and sound managers are reset.
void Scene::Reinitialize()
{
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        Object* object = objects.GetValueAt(i);
        object->Reset();
        UpdateObjectSector(object);
    }
    if (dynamicsManager != nullptr)
        dynamicsManager->Reset();
    if (soundManager != nullptr)
        soundManager->Reset();
    if (LogBudget::Game().Admit(LogBudget::LongQuoteLength(name.GetBuffer()) + 24))
        Log::MessageF(LogCategory::None, "Scene '%.*s%s' reinitialized", LogBudget::LongQuoteLength(name.GetBuffer()), name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()));
}

// Objects ---------------------------------------------------------------------------------------

Object* Scene::GetObject(u32 objectID) const
{
    u32 index;
    return objects.SearchIndex(objectID, index) ? objects.GetValueAt(index) : nullptr;
}

// Chooses the ID policy from the ID the object already has: a runtime ID is kept, any other is
// replaced by the scene's next number.
bool Scene::AddObject(Object* object)
{
    return object != nullptr && AddObject(object, !IsRuntimeID(object->GetID()));
}

// Enters the object in the table, then the fast-access lists, then does the same for a group's
// children. An object already listed here under its own ID counts as success and changes nothing.
bool Scene::AddObject(Object* object, bool assignNewID)
{
    if (object == nullptr)
        return false;
    // Listing an object twice would leave a stale key behind when it leaves.
    if (object->GetScene() == this && GetObject(object->GetID()) == object)
        return true;
    // The counter moves on even when the table refuses the object below, so a number may be
    // skipped but is not handed out twice by this line. An ID of 0 is refused.
    const u32 objectID = assignNewID ? nextObjectID++ : object->GetID();
    if (objectID == 0) {
        Log::Warning(LogCategory::None, "Skipping object with invalid ID");
        return false;
    }
    if (!objects.Add(objectID, object))
        return false;
    // Null because nothing leaves: only the change count goes up.
    OnObjectTableChange(nullptr);
    // The object takes the very key it was listed under; RemoveObject looks it up by this ID, and
    // CheckObjectIDs repairs a mismatch.
    object->SetID(objectID);
    object->SetScene(this);
    object->GetTransform().Invalidate();
    UpdateObjectFastAccessCache(object);
    if (object->HasKinds(ObjectType::kGroup) && !AddGroupChildren(object, assignNewID)) {
        Log::Warning(LogCategory::None, "Could not add group object sub objects");
        return false;
    }
    // A runtime object with an animation controller gets one update with a time of 0 before the
    // object's own update.
    if (IsRuntimeID(objectID) && object->HasFlags(ObjectControllerType::kAnimation))
        if (auto* animation = static_cast<AnimController*>(object->GetController(ObjectControllerType::kIndexAnimation)))
            animation->Update(nullptr, true, 0.0f);
    object->Update(true);
    // Sets the fade from the camera's present distance now, since RefreshCameraDistances runs over
    // the objects only when the camera is changed.
    if (object->HasFlags(kDistanceFadeFlag) && activeCamera != nullptr) {
        const Vector3 position = activeCamera->GetTransform().ComputeGlobalTranslation();
        object->UpdateDistanceFade((object->GetBoundingSphereCenter() - position).GetLength(), kInstantFadeStep);
    }
    return true;
}

// Goes back through AddObject, so nested groups are handled by recursion under the same ID policy.
// It stops at the first child refused; those added before it stay in the scene.
bool Scene::AddGroupChildren(Object* group, bool assignNewID)
{
    const u32 count = group->GetGroupChildCount();
    for (u32 i = 0; i < count; ++i)
        if (!AddObject(group->GetGroupChildAt(i), assignNewID))
            return false;
    return true;
}

// Undoes AddObject and drops what else the scene keeps about the object: its tag and its place in
// the sensor list. `withChildren` takes a group's children out of the scene too; without it the
// group lets go of them instead.
bool Scene::RemoveObject(Object* object, bool withChildren)
{
    if (object == nullptr)
        return false;
    u32 index;
    // The ID alone is not enough: another object may be listed under the same number, and that one
    // must not be removed.
    if (!objects.SearchIndex(object->GetID(), index) || objects.GetValueAt(index) != object) {
        if (LogBudget::Game().Admit(64))
            Log::WarningF(LogCategory::None, "Trying to remove an object which is not in the scene (ID:%x)",
                          object->GetID());
        return false;
    }
    if (const String* tag = GetObjectTag(object)) {
        // GetObjectTag points into the tag table, and RemoveObjectTag still reads its argument
        // after deleting that entry, so it has to be given a copy.
        const String copy = *tag;
        RemoveObjectTag(copy);
    }
    objects.RemoveAt(index);
    // Comes before the object is detached, so that a walk standing on it can take its own
    // reference.
    OnObjectTableChange(object);
    // The object may go with its last reference below: keep it alive until it is detached.
    object->AddRef();
    if (object->HasKinds(ObjectType::kGroup)) {
        if (withChildren) {
            for (u32 i = 0; i < object->GetGroupChildCount(); ++i)
                RemoveObject(object->GetGroupChildAt(i), true);
        } else if (auto* group = static_cast<ObjectGroupAttributes*>(object->GetAttributes(ObjectType::kGroup))) {
            group->RemoveAllChildren(true);
        }
    }
    object->SetScene(nullptr);
    RemoveFromFastAccessCache(object);
    // The frame's sensor list must not outlive the object it names: its entry becomes a hole,
    // found by the place the object keeps (no search, no move of the rest), closed before the
    // list is used (DropLeftSensorObjects).
    if (const u32 place = object->GetSensorListPlace(); place < sensorObjects.GetCount() && sensorObjects[place] == object) {
        sensorObjects[place] = nullptr;
        object->SetSensorListPlace(kInvalidIndex);
        ++leftSensorObjects;
    }
    // Balances the AddRef above. The object may be destroyed here, so nothing may touch it
    // afterwards.
    object->Release();
    return true;
}

void Scene::WaitForParticleUpdater() const
{
    GFXParticleSystemUpdater* updater = Kernel::GetInstance()->GetParticleUpdater();
    if (updater == nullptr)
        return;
    updater->WaitForCompletion();
}

// Raises the change count, then protects walks in progress. A walk standing on the leaving object
// gets one reference on it, so its pointer stays valid; `held` records that, so that a second call
// does not take another. Following `outer` covers nested walks. Null means that no single object
// leaves.
void Scene::OnObjectTableChange(Object* leaving)
{
    ++objectTableChanges;
    if (leaving == nullptr)
        return;
    for (ObjectWalk* walk = objectWalks; walk != nullptr; walk = walk->outer)
        if (walk->object == leaving && !walk->held) {
            leaving->AddRef();
            walk->held = true;
        }
}

void Scene::RemoveAllObjects()
{
    // Waits for the particle work under way to end before the objects are detached.
    WaitForParticleUpdater();
    // Leaving the scene may release an object: detach from a copy of the table.
    Array<Object*> leaving;
    for (u32 i = 0; i < objects.GetCount(); ++i)
        leaving.Add(objects.GetValueAt(i));
    objects.RemoveAll(false);
    OnObjectTableChange(nullptr);
    // Gives the walks their references for the whole set before the first SetScene(nullptr) below
    // can release an object.
    for (Object* object : leaving)
        OnObjectTableChange(object);
    ClearFastAccessCache();
    RemoveAllTags();
    for (Object* object : leaving)
        object->SetScene(nullptr);
    activeCamera = nullptr;
    nextObjectID = 1;
}

void Scene::DeactivateAllObjects()
{
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        Object* object = objects.GetValueAt(i);
        if (!object->IsActive())
            continue;
        // The state is cleared before OnDeactivate, so the object already reads as inactive inside
        // that call.
        object->SetState(Object::kStateActive, false);
        object->OnDeactivate();
    }
}

// The scene holds one reference on its active camera. Releasing the old one before taking the new
// is sound only because the same camera was ruled out first; null leaves the scene without a
// camera.
void Scene::SetActiveCamera(Object* camera)
{
    if (camera == activeCamera)
        return;
    if (activeCamera != nullptr)
        activeCamera->Release();
    activeCamera = camera;
    if (camera != nullptr)
        camera->AddRef();
    RefreshCameraDistances();
}

// Measures each fading object's distance to the camera and applies it with the large step. Without
// a camera there is nothing to measure from and the fades stay as they are.
void Scene::RefreshCameraDistances()
{
    if (activeCamera == nullptr)
        return;
    const Vector3 position = activeCamera->GetTransform().ComputeGlobalTranslation();
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        Object* object = objects.GetValueAt(i);
        if (object->HasKinds(kFadedKinds) && object->HasFlags(kDistanceFadeFlag))
            object->UpdateDistanceFade((object->GetBoundingSphereCenter() - position).GetLength(), kInstantFadeStep);
    }
}

void Scene::UpdateRootObjects()
{
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        Object* object = objects.GetValueAt(i);
        // Objects with a parent are passed over, so only the tops of the hierarchies are updated
        // from here.
        if (!object->HasFlags(Object::kFlagHasParent))
            object->Update(false);
    }
}

void Scene::UpdateAllObjectSectors()
{
    for (u32 i = 0; i < objects.GetCount(); ++i)
        UpdateObjectSector(objects.GetValueAt(i));
}

void Scene::UpdateObjectSector(Object* object)
{
    if (sectorManager != nullptr && object != nullptr)
        sectorManager->UpdateObjectSector(object);
}

// One more than the highest ID in the table, or 1 when it is empty: IDs 3, 7 and 5 take the
// counter to 4, then 8, where it stays.
void Scene::RecomputeNextObjectID()
{
    nextObjectID = 1;
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        const u32 objectID = objects.GetValueAt(i)->GetID();
        if (objectID >= nextObjectID)
            nextObjectID = objectID + 1;
    }
}

// The table's key wins over the ID the object carries, because lookups go by the key.
void Scene::CheckObjectIDs()
{
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        Object* object = objects.GetValueAt(i);
        if (object->GetID() == objects.GetKeyAt(i))
            continue;
        object->SetID(objects.GetKeyAt(i));
        Log::Warning(LogCategory::LoadSave, "Found bad object SceneID, problem corrected");
    }
}

// Finds a list only for exactly one attribute bit: 0x8 gives list 3, while a combination such as
// 0x3 gives kInvalidIndex and sends the caller to the full table.
u32 Scene::GetAttributeListIndex(u32 kind)
{
    for (u32 list = 0; list < 10; ++list)
        if (kFastAccessBits[list].bit == kind)
            return list;
    return kInvalidIndex;
}

// kAll matches whatever the object has; 0 matches only objects with no attribute at all.
bool Scene::MatchesKind(const Object& object, u32 kind) const
{
    if (kind == ObjectType::kAll)
        return true;
    if (kind == 0)
        return object.GetKinds() == 0;
    return object.HasKinds(kind);
}

template <typename Visit>
void Scene::ForEachObjectOfKind(u32 kind, Visit visit) const
{
    // A single attribute has its own list, so only matching objects are visited; any other value
    // scans the object table with MatchesKind. The visitor returns false to stop early, and must
    // not add or remove objects, since both loops go by index over the live tables.
    const u32 list = GetAttributeListIndex(kind);
    if (list != kInvalidIndex) {
        for (u32 i = 0; i < fastAccess[list].GetCount(); ++i)
            if (!visit(*fastAccess[list].GetValueAt(i)))
                return;
        return;
    }
    for (u32 i = 0; i < objects.GetCount(); ++i) {
        const Object& object = *objects.GetValueAt(i);
        if (MatchesKind(object, kind) && !visit(object))
            return;
    }
}

bool Scene::HasObjectWithAttribute(u32 kind) const
{
    bool found = false;
    ForEachObjectOfKind(kind, [&found](const Object&) {
        found = true;
        // One match settles the answer, so the walk ends here.
        return false;
    });
    return found;
}

u32 Scene::CountSavedObjects(u32 kind) const
{
    u32 count = 0;
    ForEachObjectOfKind(kind, [&count](const Object& object) {
        if (!IsRuntimeID(object.GetID()) && !object.HasFlags(Object::kFlagUsedByUser | Object::kFlagHasParent))
            ++count;
        return true;
    });
    return count;
}

u32 Scene::CountUnsavedObjects(u32 kind) const
{
    u32 count = 0;
    ForEachObjectOfKind(kind, [&count](const Object& object) {
        // Parentage plays no part here: a child with an ordinary ID that no user holds is not
        // counted as unsaved.
        if (IsRuntimeID(object.GetID()) || object.HasFlags(Object::kFlagUsedByUser))
            ++count;
        return true;
    });
    return count;
}

// Fast-access lists -----------------------------------------------------------------------------

void Scene::UpdateObjectFastAccessCache(Object* object)
{
    if (object == nullptr)
        return;
    // Tests all fifteen bits anew, adding or removing as each one says. It therefore serves a new
    // object as well as one whose kinds or controllers changed; without a call after such a
    // change, ForEachObjectOfKind would work from stale lists.
    for (u32 list = 0; list < kFastAccessListCount; ++list) {
        if (HasFastAccessBit(*object, list))
            fastAccess[list].Add(object, object);
        else
            fastAccess[list].Remove(object);
    }
}

// Tries each list without testing the object's bits, so an entry goes even if the bits changed
// since it was made.
void Scene::RemoveFromFastAccessCache(Object* object)
{
    for (PointerHashTable<Object*, MemoryCategory::Objects>& list : fastAccess)
        list.Remove(object);
}

void Scene::ClearFastAccessCache()
{
    for (PointerHashTable<Object*, MemoryCategory::Objects>& list : fastAccess)
        list.RemoveAll(false);
}

// Tags ------------------------------------------------------------------------------------------

Object* Scene::GetTaggedObject(const String& tag) const
{
    u32 index;
    return tags.SearchIndex(tag, index) ? tags.GetValueAt(index) : nullptr;
}

// The pointer leads into the table and holds only until the tags change; null when the object has
// no tag.
const String* Scene::GetObjectTag(const Object* object) const
{
    u32 index;
    return objectTags.SearchIndex(object, index) ? &objectTags.GetValueAt(index) : nullptr;
}

// Doubled because a tag is stored twice, once as the key of `tags` and once as the value in
// `objectTags`. With 8-byte pointers, a tag of 5 characters costs 2 * (5 + 1 + 8) = 28 bytes plus
// two String records.
u64 Scene::TagBytes(const String& tag)
{
    return 2 * (u64(tag.GetCharacterCount()) + 1 + sizeof(String) + sizeof(Object*));
}

// A zone holds its name, its record and its nodes in the zone tree (its leaf and one inner node).
u64 Scene::ZoneBytes(const String& zoneName)
{
    return u64(zoneName.GetCharacterCount()) + 1 + sizeof(String) + sizeof(ActivationZone) +
           ActivationZoneTree::BytesPerZone();
}

// Stops at 0 rather than wrapping round: a share of 100 bytes giving back 30 keeps 70, and giving
// back 150 keeps 0.
void Scene::GiveBack(GameBudgetShare& share, u64 bytes)
{
    share.ShrinkTo(share.GetBytes() > bytes ? share.GetBytes() - bytes : 0);
}

bool Scene::SetObjectTag(const String& tag, u32 objectID)
{
    // A tag names one object and an object has one tag. Setting the tag an object already has
    // succeeds without a new charge; a tag held by another object is refused.
    if (Object* tagged = GetTaggedObject(tag)) {
        if (tagged->GetID() == objectID)
            return true;
        if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
            Log::WarningF(LogCategory::Debug, "Tag '%.*s%s' already in use", LogBudget::kQuotedBytes, tag.GetBuffer(),
                          LogBudget::QuoteCut(tag.GetBuffer()));
        return false;
    }
    Object* object = GetObject(objectID);
    // The object is looked up first, so an unknown ID costs no budget. From here on, each failing
    // path has to give the charge back.
    if (object == nullptr || !tagShare.Take(TagBytes(tag), "Object tag"))
        return false;
    u32 index;
    if (objectTags.SearchIndex(object, index)) {
        // Copied because its entry is deleted before its size is given back. The new tag was
        // charged before the old one is returned, so a change of tag needs room for both for a
        // moment.
        const String oldTag = objectTags.GetValueAt(index);
        tags.Remove(oldTag);
        objectTags.RemoveAt(index);
        GiveBack(tagShare, TagBytes(oldTag));
        // The old tag's reference on the object moves to the new tag.
        if (!tags.Add(tag, object) || !objectTags.Add(object, tag)) {
            // The old tag is already gone, so a failure leaves the object with no tag at all, and
            // the reference that was to pass to the new tag is released.
            tags.Remove(tag);
            GiveBack(tagShare, TagBytes(tag));
            object->Release();
            return false;
        }
        return true;
    }
    if (!tags.Add(tag, object)) {
        GiveBack(tagShare, TagBytes(tag));
        return false;
    }
    if (!objectTags.Add(object, tag)) {
        tags.Remove(tag);
        GiveBack(tagShare, TagBytes(tag));
        return false;
    }
    // Taken only once both tables hold the tag; RemoveObjectTag or RemoveAllTags gives it back.
    object->AddRef();
    return true;
}

void Scene::RemoveObjectTag(const String& tag)
{
    u32 index;
    if (!tags.SearchIndex(tag, index))
        return;
    Object* object = tags.GetValueAt(index);
    tags.RemoveAt(index);
    objectTags.Remove(object);
    GiveBack(tagShare, TagBytes(tag));
    // Comes last, as the tag's reference may be the one keeping the object alive.
    object->Release();
}

void Scene::RemoveAllTags()
{
    // Both tables are emptied in one pass before any object is released, so that an object
    // destroyed by its release finds no tag of its own left.
    std::vector<Object*> tagged(tags.GetValues().begin(), tags.GetValues().end());
    tags.RemoveAll(false);
    objectTags.RemoveAll(false);
    tagShare.Give();
    for (Object* object : tagged)
        object->Release();
}

// Users present ---------------------------------------------------------------------------------

void Scene::AddUser(u32 userID) { usersPresent.Add(userID, userID); }

// The table serves as a set: the user ID is both key and value, so the ID alone finds the entry.
void Scene::RemoveUser(u32 userID) { usersPresent.Remove(userID); }

void Scene::RemoveAllUsers() { usersPresent.RemoveAll(false); }

bool Scene::HasUser(u32 userID) const
{
    u32 index;
    return usersPresent.SearchIndex(userID, index);
}

// Activation zones ------------------------------------------------------------------------------

bool Scene::CreateActivationZone(const String& zoneName, const Vector3& min, const Vector3& max)
{
    u32 index;
    // The name is checked before the budget is asked, so a duplicate is refused without a charge.
    if (activationZones.SearchIndex(zoneName, index) || !zoneShare.Take(ZoneBytes(zoneName), "Activation zone"))
        return false;
    // The tree's room is taken first, so that placing this zone, or any zone later enabled
    // again, never fails.
    if (zoneTree.Reserve(activationZones.GetCount() + 1)) {
        ActivationZone zone;
        zone.min = min;
        zone.max = max;
        zone.leaf = zoneTree.Place(min, max);
        if (activationZones.Add(zoneName, zone))
            return true;
        // The table refused the record, so its leaf must leave the tree, or it would go on
        // activating objects under no name. The charge is given back below, as it is when no room
        // could be reserved.
        zoneTree.Free(zone.leaf);
    }
    GiveBack(zoneShare, ZoneBytes(zoneName));
    return false;
}

void Scene::SetActivationZoneMin(const String& zoneName, const Vector3& min)
{
    if (ActivationZone* zone = activationZones.Find(zoneName)) {
        zone->min = min;
        // Move keeps the leaf's number, so the record stays right. A disabled zone has no leaf:
        // only its corners change, and enabling it places it with them.
        if (zone->leaf != ActivationZoneTree::kNone)
            zoneTree.Move(zone->leaf, zone->min, zone->max);
    }
}

void Scene::SetActivationZoneMax(const String& zoneName, const Vector3& max)
{
    if (ActivationZone* zone = activationZones.Find(zoneName)) {
        // Corners change one at a time, so a zone may be inverted in between: moving 0..10 to
        // 20..30 by its min first leaves 20..10 on that axis until this call. The tree accepts
        // such a box.
        zone->max = max;
        if (zone->leaf != ActivationZoneTree::kNone)
            zoneTree.Move(zone->leaf, zone->min, zone->max);
    }
}

// Keeps two things in step: flag 0x1 is set while the zone has a leaf in the tree. A request for
// the state the zone is already in returns early, so a leaf is neither placed twice nor freed
// twice.
void Scene::EnableActivationZone(const String& zoneName, bool enable)
{
    ActivationZone* zone = activationZones.Find(zoneName);
    if (zone == nullptr || enable == ((zone->flags & 0x1) != 0))
        return;
    if (enable) {
        zone->flags |= 0x1;
        zone->leaf = zoneTree.Place(zone->min, zone->max);
    } else {
        zone->flags &= ~0x1u;
        zoneTree.Free(zone->leaf);
        // The freed number may be given to another zone, so the record must forget it.
        zone->leaf = ActivationZoneTree::kNone;
    }
}

bool Scene::IsActivationZoneEnabled(const String& zoneName) const
{
    u32 index;
    return activationZones.SearchIndex(zoneName, index) && (activationZones.GetValueAt(index).flags & 0x1) != 0;
}

void Scene::DestroyActivationZone(const String& zoneName)
{
    u32 index;
    if (!activationZones.SearchIndex(zoneName, index))
        return;
    // Read before the record is removed, since the leaf's number is kept nowhere else.
    const u32 leaf = activationZones.GetValueAt(index).leaf;
    if (leaf != ActivationZoneTree::kNone)
        zoneTree.Free(leaf);
    activationZones.RemoveAt(index);
    GiveBack(zoneShare, ZoneBytes(zoneName));
}

// Drops the records and the tree together, with no need to free leaf by leaf, then gives back the
// whole share.
void Scene::DestroyAllActivationZones()
{
    activationZones.RemoveAll(false);
    zoneTree.Clear();
    zoneShare.Give();
}

// Disabled zones have no leaf and so do not count; a bounding box that only touches a zone's face
// does.
bool Scene::IsInActivationZone(const Object& object) const
{
    return zoneTree.Touches(object.GetBoundingBox());
}

// Terrain and ocean -----------------------------------------------------------------------------

bool Scene::CreateTerrain()
{
    // The old terrain goes first, so when the allocation fails the scene is left with none.
    DestroyTerrain();
    terrain = CORVANE_NEW(Terrain, MemoryCategory::Terrain);
    if (terrain == nullptr)
        return false;
    terrain->SetScene(this);
    return true;
}

void Scene::DestroyTerrain()
{
    if (terrain != nullptr)
        Memory::Free(terrain, true);
    terrain = nullptr;
}

// Resources -------------------------------------------------------------------------------------

bool Scene::SearchReferencedResources(u32 objectKind, u32 resourceType, Array<ResourceRef>& resources, bool filter,
                                      bool objectFlag, bool skipTerrain)
{
    bool found = false;
    ForEachObjectOfKind(objectKind, [&](const Object& object) {
        // `found` stands on the right of the || here and in the calls below: placed first, it
        // would skip the search after the first hit and leave references out of the list.
        found = const_cast<Object&>(object).SearchReferencedResources(resourceType, resources, filter, objectFlag) ||
                found;
        return true;
    });
    if (soundManager != nullptr)
        found = soundManager->SearchReferencedResources(resourceType, resources, filter) || found;
    // Collects the resources the scene holds itself: background maps, sky faces and the ocean's
    // foam map. Empty slots and other types are passed over, and with `filter` so are resources
    // that are not modified.
    auto addResource = [&](Resource* resource) {
        if (resource == nullptr || (resourceType != ResourceType::kAny && resourceType != resource->GetType()))
            return;
        if (filter && !resource->IsModified(false))
            return;
        found = resources.AddIfNotPresent(ResourceRef(u8(resource->GetType()), resource->GetName())) || found;
    };
    for (const BackgroundSlot& slot : backgroundSlots)
        addResource(slot.map);
    // Spares the six calls when neither textures nor all types are wanted.
    if (resourceType == ResourceType::kAny || resourceType == ResourceType::Texture)
        for (u32 face : {kSkyLeft, kSkyRight, kSkyBottom, kSkyTop, kSkyFront, kSkyBack})
            addResource(skyBox[face]);
    if (!skipTerrain && terrain != nullptr)
        found = terrain->SearchReferencedResources(resourceType, resources, filter, objectFlag) || found;
    if (HasOcean())
        addResource(ocean.foamMap);
    return found;
}

} // namespace Corvane::EngineCore
