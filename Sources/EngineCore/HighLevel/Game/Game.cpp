#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/GameMessageTargets.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <algorithm>
#include <cmath>

namespace Corvane::EngineCore {

namespace {

// The most one runtime object is counted for: a model's template with large attributes.
constexpr u32 kMostObjectBytes = 1u << 20;

u32 SceneKey(const String& sceneName)
{
    return Crc32::Compute(sceneName.GetCharacterCount(), sceneName.GetBuffer(), 0);
}

bool IsRuntimeID(u32 id)
{
    return (id & Object::kRuntimeIDBit) != 0;
}


} // namespace

Game::Game()
{
    frameTimer.Reset();
    Kernel* kernel = Kernel::GetInstance();
    pluginsFolder = kernel->GetDataFolder();
    pluginsFolder.Append("Plugins/");
    messageTargets = CORVANE_NEW(GameMessageTargets, MemoryCategory::Messages, *this);
    messageManager = CORVANE_NEW(MessageManager, MemoryCategory::Messages);
    if (messageManager != nullptr)
        messageManager->SetTargets(messageTargets);
    aiRuntime = CORVANE_NEW(AIRuntime, MemoryCategory::AI);
    if (aiRuntime != nullptr) {
        aiRuntime->SetScriptAPI(kernel->GetScriptAPI());
        aiRuntime->SetEngineAPI(kernel->GetNativeAPI());
    }
    ApplyDefaultOptions();
}

Game::~Game()
{
    // Each scene and runtime object going writes its lines: one flush for them all.
    Log::PushFlushHold();
    f32 fps = std::fabs(averageFrameTime) < 1e-6f ? 0.0f : 1.0f / averageFrameTime;
    Log::MessageF(LogCategory::None, "Average FPS : %f", static_cast<double>(fps));
    StopOverlayMovie();
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    shaderInfos.RemoveAll(true, true);
    shaderLinks.RemoveAll(true, true);
    for (const auto& kept : stayLoadedModels)
        kept.second->Release();
    stayLoadedModels.clear();
    ReleaseStayLoadedResources();
    while (!mainAIModels.IsEmpty())
        RemoveMainAIModelAt(mainAIModels.GetCount() - 1);
    SetMainObjectModel(nullptr);
    SetCameraObjectModel(nullptr);
    SetAudioListenerObject(nullptr);
    for (u32 i = 0; i < scenes.GetCount(); ++i) {
        if (scenes.GetValueAt(i).scene != nullptr)
            scenes.GetValueAt(i).scene->Release();
        GameBudget::Release(scenes.GetValueAt(i).heldBytes);
    }
    scenes.RemoveAll(true);
    Memory::Free(messageManager, true);
    messageManager = nullptr;
    Memory::Free(messageTargets, true);
    messageTargets = nullptr;
    UnloadNativePlugins();
    if (GameFactory* factory = GetGameFactory(); factory != nullptr)
        factory->RemoveGame(this);
    Memory::Free(aiRuntime, true);
    aiRuntime = nullptr;
    Log::PopFlushHold();
}

GameFactory* Game::GetGameFactory()
{
    return Kernel::GetInstance()->GetGameFactory();
}

// Users -------------------------------------------------------------------------------------

GamePlayer* Game::FindPlayer(u32 userID) const
{
    u32 index;
    return users.SearchIndex(userID, index) ? users.GetValueAt(index) : nullptr;
}

// The highest free ID not above the number of users.
u32 Game::ChooseFreeUserID() const
{
    for (u32 id = users.GetCount();; --id) {
        u32 index;
        if (!users.SearchIndex(id, index) || id == 0)
            return id;
    }
}

GamePlayer* Game::CreatePlayer(i32 requestedID, u32 mainObjectID, u32 cameraObjectID)
{
    u32 id = requestedID == -1 ? ChooseFreeUserID() : static_cast<u32>(requestedID);
    u32 index;
    if (users.SearchIndex(id, index))
        return users.GetValueAt(index);
    // A user counts against the game budget with what its making took from the engine's heap,
    // at least its record, as a runtime object does: the record is taken first, the rest once
    // measured.
    GameBudgetShare record;
    if (!record.Take(sizeof(GamePlayer), "User"))
        return nullptr;
    if (!users.AddEmpty(id))
        return nullptr;
    const u32 heapBefore = Memory::GetTotalMemoryUsed();
    GamePlayer* user = CORVANE_NEW(GamePlayer, MemoryCategory::None);
    if (user == nullptr) {
        users.Remove(id);
        return nullptr;
    }
    const u32 taken = Memory::GetTotalMemoryUsed() - heapBefore;
    const u32 footprint = taken > kMostObjectBytes ? kMostObjectBytes : taken;
    user->GetRecordShare() = std::move(record);
    if (!user->GetRecordShare().Resize(footprint > sizeof(GamePlayer) ? footprint : sizeof(GamePlayer), "User")) {
        users.Remove(id);
        user->Release();
        return nullptr;
    }
    *users.Find(id) = user;
    user->SetUserID(id);
    user->SetGame(this);
    AddLocalUser(user);
    if (id == mainUserID)
        SetUpMainUser(user, mainObjectID, cameraObjectID);
    usersEntered.Add(id, id);
    if (LogsPlayerLine())
        Log::MessageF(LogCategory::Game, "Created player %d", static_cast<int>(id));
    return user;
}

bool Game::LogsPlayerLine()
{
    if (playerLinesLogged != 0 && playerLineTimer.Update() > kPlayerLogQuietSeconds)
        playerLinesLogged = 0;
    playerLineTimer.Reset();
    if (playerLinesLogged > kPlayerLinesPerEpisode)
        return false;
    if (playerLinesLogged++ < kPlayerLinesPerEpisode)
        return true;
    Log::MessageF(LogCategory::Game, "More players made and gone: not logged until none for %g seconds",
                  static_cast<double>(kPlayerLogQuietSeconds));
    return false;
}

// A long list of models costs a while, and a quit request stops it. The game's list holds each
// model once, so into a user without instances they are appended without searching the ones
// before (60,000 models spent 2.6 s in those searches). The controller holds each instance of the
// game budget before it is made: past the budget the user runs the models that fit.
void Game::SetUpMainUser(GamePlayer* user, u32 mainObjectID, u32 cameraObjectID)
{
    AIController& controller = user->GetAIController();
    const bool empty = controller.GetInstanceCount() == 0;
    for (AIModel* model : mainAIModels) {
        if (ScriptInterrupt::WorkDue())
            break;
        const u64 refusals = GameBudget::GetRefusalCount();
        if ((empty ? controller.AppendAIModel(model) : controller.AddAIModel(model)) == nullptr &&
            GameBudget::GetRefusalCount() != refusals)
            break;
    }
    if (mainObjectModel != nullptr)
        user->SetMainObject(CreateRuntimeObject(mainObjectModel, mainObjectID));
    if (cameraObjectModel != nullptr)
        user->SetCameraObject(CreateRuntimeObject(cameraObjectModel, cameraObjectID));
    CopyDefaultEnvironment(user);
}

// Script handles to the user and to its HUD's components, actions and timers would outlive
// them: they are cleared before the user goes, whoever else still holds it.
void Game::ForgetHandlesToPlayer(const GamePlayer& user)
{
    AIRuntime* runtime = FindAIRuntime();
    if (runtime == nullptr)
        return;
    runtime->ForgetHandlesTo(&user);
    const HUDTree* hud = user.GetHUDTree();
    if (hud == nullptr)
        return;
    for (u32 i = 0; i < hud->GetComponentCount(); ++i)
        runtime->ForgetHandlesTo(hud->GetComponentAt(i));
    for (u32 i = 0; i < hud->GetActionCount(); ++i)
        runtime->ForgetHandlesTo(hud->GetActionAt(i));
    for (u32 i = 0; i < hud->GetTimerCount(); ++i)
        runtime->ForgetHandlesTo(hud->GetTimerAt(i));
}

void Game::DestroyPlayer(u32 userID)
{
    u32 index;
    if (!users.SearchIndex(userID, index))
        return;
    GamePlayer* user = users.GetValueAt(index);
    if (user == nullptr) {
        users.RemoveAt(index);
        return;
    }
    if (Object* object = user->GetMainObject(); object != nullptr)
        DestroyRuntimeObject(static_cast<i32>(object->GetID()), false, true);
    if (Object* object = user->GetCameraObject(); object != nullptr)
        DestroyRuntimeObject(static_cast<i32>(object->GetID()), false, true);
    if (user->GetScene() != nullptr)
        ScheduleSceneUnload(user->GetScene()->GetID());
    if (playerDestroyed.function != nullptr)
        playerDestroyed.function(user, playerDestroyed.userData);
    ForgetHandlesToPlayer(*user);
    RemoveLocalUser(user);
    user->Release();
    if (usersEntered.Find(userID) != nullptr)
        usersEntered.Remove(userID);
    else
        usersLeft.Add(userID, userID);
    if (LogsPlayerLine())
        Log::MessageF(LogCategory::Game, "Destroyed player %d", static_cast<int>(userID));
    users.Remove(userID);
}

void Game::DestroyAllPlayers()
{
    while (users.GetCount() != 0) {
        GamePlayer* first = users.GetValueAt(0);
        if (first != nullptr)
            first->SetScene(nullptr);
        DestroyPlayer(users.GetKeyAt(0));
    }
    localUsers.RemoveAll(true, true);
    renderOrder.RemoveAll(true, true);
}

bool Game::ChangePlayerID(u32 oldID, u32 newID)
{
    if (oldID == newID)
        return true;
    // The no-user id stands for "no user" and "any free id" throughout: no user may take it.
    if (newID == GamePlayer::kNoUserID) {
        if (LogBudget::Game().Admit(64))
            Log::WarningF(LogCategory::Game, "User ID %d not changed: %u names no user", static_cast<int>(oldID), newID);
        return false;
    }
    u32 index;
    if (!users.SearchIndex(oldID, index)) {
        // The main user, not made yet, takes an id no other user holds.
        if (oldID == mainUserID) {
            if (users.Find(newID) != nullptr)
                return false;
            mainUserID = newID;
        }
        return true;
    }
    GamePlayer* user = users.GetValueAt(index);
    // A refused rename leaves the main user where it was, not on the user that holds the id.
    if (user == nullptr || users.Find(newID) != nullptr || !users.Add(newID, user))
        return false;
    if (oldID == mainUserID)
        mainUserID = newID;
    user->SetUserID(newID);
    users.Remove(oldID);
    if (messageManager != nullptr)
        messageManager->ChangeUserID(oldID, newID);
    if (Scene* scene = user->GetScene(); scene != nullptr) {
        scene->RemoveUser(oldID);
        scene->AddUser(newID);
    }
    if (usersEntered.Remove(oldID))
        usersEntered.Add(newID, newID);
    if (usersLeft.Remove(oldID))
        usersLeft.Add(newID, newID);
    RebuildLocalUserLists();
    if (LogBudget::Game().Admit(64))
        Log::MessageF(LogCategory::Game, "Changed user ID from %d to %d", static_cast<int>(oldID), static_cast<int>(newID));
    const f32 numbers[2] = {static_cast<f32>(oldID), static_cast<f32>(newID)};
    for (GamePlayer* local : localUsers)
        SendHandlerCall(local, "onUserIDChange", 2, numbers);
    return true;
}

bool Game::IsSceneInUse(u32 sceneID) const
{
    for (const GamePlayer* user : localUsers)
        if (user->GetSceneID() == sceneID)
            return true;
    return false;
}

bool Game::CompareLocalUsers(const GamePlayer* a, const GamePlayer* b)
{
    if (a->GetDisplay() != b->GetDisplay())
        return a->GetDisplay() < b->GetDisplay();
    if (a->GetRenderPriority() != b->GetRenderPriority())
        return a->GetRenderPriority() > b->GetRenderPriority();
    return a->GetID() < b->GetID();
}

bool Game::CompareLocalUserIDs(const GamePlayer* a, const GamePlayer* b)
{
    return a->GetID() < b->GetID();
}

// A game may make and drop users by the thousand: one coming or going takes its place in the
// sorted lists, found by a binary search, instead of a rebuild and sort of every user.
void Game::AddLocalUser(GamePlayer* user)
{
    if (!user->IsLocal())
        return;
    const auto at = [user](Array<GamePlayer*>& list, bool (*less)(const GamePlayer*, const GamePlayer*)) {
        return static_cast<u32>(std::lower_bound(list.begin(), list.end(), user, less) - list.begin());
    };
    localUsers.InsertAt(at(localUsers, CompareLocalUserIDs), user);
    renderOrder.InsertAt(at(renderOrder, CompareLocalUsers), user);
}

void Game::RemoveLocalUser(GamePlayer* user)
{
    const auto remove = [user](Array<GamePlayer*>& list, bool (*less)(const GamePlayer*, const GamePlayer*)) {
        auto it = std::lower_bound(list.begin(), list.end(), user, less);
        if (it == list.end() || *it != user)
            it = std::find(list.begin(), list.end(), user);
        if (it != list.end())
            list.RemoveAt(static_cast<u32>(it - list.begin()));
    };
    remove(localUsers, CompareLocalUserIDs);
    remove(renderOrder, CompareLocalUsers);
}

bool Game::TakeOutOfRenderOrder(GamePlayer* user)
{
    auto it = std::lower_bound(renderOrder.begin(), renderOrder.end(), user, CompareLocalUsers);
    if (it == renderOrder.end() || *it != user)
        it = std::find(renderOrder.begin(), renderOrder.end(), user);
    if (it == renderOrder.end())
        return false;
    renderOrder.RemoveAt(static_cast<u32>(it - renderOrder.begin()));
    return true;
}

void Game::PutInRenderOrder(GamePlayer* user)
{
    const auto it = std::lower_bound(renderOrder.begin(), renderOrder.end(), user, CompareLocalUsers);
    renderOrder.InsertAt(static_cast<u32>(it - renderOrder.begin()), user);
}

void Game::LocalityChanged(GamePlayer* user)
{
    GamePlayer* const* held = users.Find(user->GetID());
    if (held == nullptr || *held != user)
        return; // not (or no longer) one of this game's users
    if (user->IsLocal())
        AddLocalUser(user);
    else
        RemoveLocalUser(user);
}

void Game::RebuildLocalUserLists()
{
    localUsers.RemoveAll(false, true);
    renderOrder.RemoveAll(false, true);
    for (u32 i = 0; i < users.GetCount(); ++i) {
        GamePlayer* user = users.GetValueAt(i);
        if (user == nullptr || !user->IsLocal())
            continue;
        localUsers.Add(user);
        renderOrder.Add(user);
    }
    if (renderOrder.GetCount() > 1)
        std::sort(renderOrder.begin(), renderOrder.end(), CompareLocalUsers);
}

// Queues a handler call for every instance of the user that takes engine events of that name.
void Game::SendHandlerCall(GamePlayer* user, const char* handler, u32 numberCount, const f32* numbers)
{
    if (user == nullptr || messageManager == nullptr)
        return;
    AIController& controller = user->GetAIController();
    for (u32 i = 0; i < controller.GetInstanceCount(); ++i) {
        AIInstance* instance = controller.GetInstanceAt(i);
        if (!GamePlayer::TakesEngineEvent(instance, handler))
            continue;
        messageManager->PushString(handler);
        for (u32 n = 0; n < numberCount; ++n)
            messageManager->PushNumber(numbers[n]);
        messageManager->QueueMessage(user, instance->GetModel()->GetShortName().GetBuffer(), MessageManager::kUserEvent);
    }
}

void Game::SendApplicationEvent(const char* handler)
{
    for (GamePlayer* user : localUsers) {
        SendHandlerCall(user, handler, 0, nullptr);
        Log::MessageF(LogCategory::Game, "Sent application message: %s to user: %d", handler,
                      static_cast<int>(user->GetID()));
    }
}

// Scenes ------------------------------------------------------------------------------------

Scene* Game::CreateScene(const String& sceneName, u32 kind, const String& loadName)
{
    const u32 key = SceneKey(sceneName);
    if (scenes.Find(key) != nullptr)
        return nullptr;
    SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
    if (factory == nullptr)
        return nullptr;
    // The entry keeps the scene, its record and its name (a script's text) alive: they count
    // against the game budget until the entry goes, and past it no scene is made.
    SceneRef entry;
    entry.heldBytes = sizeof(Scene) + sceneName.GetLength() + 1;
    if (!GameBudget::TryCharge(entry.heldBytes, "Scene"))
        return nullptr;
    const u32 heapBefore = Memory::GetTotalMemoryUsed();
    Scene* scene = factory->GetScene(sceneName, Kernel::GetInstance()->GetDataProfileName(), loadName);
    if (scene == nullptr) {
        GameBudget::Release(entry.heldBytes);
        return nullptr;
    }
    entry.scene = scene;
    entry.kind = kind;
    if (!scenes.Add(key, entry)) {
        scene->Release();
        GameBudget::Release(entry.heldBytes);
        return nullptr;
    }
    // An empty scene makes its managers too, and the factory files it by name: the entry holds
    // what the making took from the engine's heap, measured as a runtime object's is, and the
    // factory's entry, not the scene's record alone.
    const u32 taken = Memory::GetTotalMemoryUsed() - heapBefore;
    const u64 held = u64(taken > kMostObjectBytes ? kMostObjectBytes : taken) + SceneFactory::EntryBytes(sceneName);
    if (held > entry.heldBytes) {
        if (!GameBudget::TryCharge(held - entry.heldBytes, "Scene")) {
            scenes.Remove(key);
            scene->Release();
            GameBudget::Release(entry.heldBytes);
            return nullptr;
        }
        scenes.Find(key)->heldBytes = held;
    }
    return scene;
}

void Game::DestroyScene(const String& sceneName)
{
    const u32 key = SceneKey(sceneName);
    SceneRef* entry = scenes.Find(key);
    if (entry == nullptr || entry->scene == nullptr)
        return;
    for (u32 i = 0; i < users.GetCount(); ++i)
        if (GamePlayer* user = users.GetValueAt(i); user != nullptr)
            user->StopScenePreloading(entry->scene);
    entry->scene->Release();
    GameBudget::Release(entry->heldBytes);
    scenes.Remove(key);
}

Scene* Game::FindScene(u32 sceneID) const
{
    u32 index;
    return scenes.SearchIndex(sceneID, index) ? scenes.GetValueAt(index).scene : nullptr;
}

void Game::ScheduleSceneUnload(u32 sceneID)
{
    scenesToUnload.AddIfNotPresent(sceneID);
}

// Runtime objects ---------------------------------------------------------------------------

Object* Game::CreateRuntimeObject(ObjectModel* model, u32 id)
{
    if (id == kAnyRuntimeID) {
        id = nextRuntimeID++;
    } else if (!IsRuntimeID(id)) {
        LogBudget::GameWarning(LogCategory::Debug,
                               "Trying to create a runtime object without the ID runtime flag... ignored");
        return nullptr;
    } else {
        nextRuntimeID = std::max(nextRuntimeID, id + 1);
    }
    // A runtime object counts against the game budget with what its making took from the
    // engine's heap (its record, attributes and controllers), at least its record: pooled
    // records take nothing new. The record is taken before the making, the rest once measured.
    GameBudgetShare record;
    if (!record.Take(sizeof(Object), "Runtime object"))
        return nullptr;
    // A group's children count themselves as they are copied, each as an object: what they
    // charged is not counted again here, and a copy whose children the budget cut short is
    // refused whole.
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    const GameBudgetFootprint making;
    const u64 refusedBefore = ObjectGroupAttributes::GetRefusedChildCount();
    Object* object = factory != nullptr ? factory->CreateObjectFromModel(model, id) : nullptr;
    if (object != nullptr && ObjectGroupAttributes::GetRefusedChildCount() != refusedBefore) {
        object->Release();
        LogBudget::GameWarning(LogCategory::Debug,
                               "Could not create a runtime object : its children pass the game budget");
        return nullptr;
    }
    if (object != nullptr) {
        const u64 footprint = making.Bytes(sizeof(Object), kMostObjectBytes);
        object->GetBudgetShare() = std::move(record);
        if (!object->GetBudgetShare().Resize(footprint, "Runtime object")) {
            object->Release();
            return nullptr;
        }
    }
    if (object == nullptr) {
        LogBudget::GameWarning(LogCategory::Debug,
                               "Could not create a runtime object : model not found or object pool is full...");
        return nullptr;
    }
    if (!RegisterRuntimeObject(id, object)) {
        LogBudget::GameWarning(LogCategory::Debug, "Could not create a runtime object : ID already in use...");
        object->Release();
        return nullptr;
    }
    object->Release();
    return object;
}

bool Game::RegisterRuntimeObject(u32 id, Object* object)
{
    if (runtimeObjects.Find(id) != nullptr || !runtimeObjects.Add(id, object)) {
        LogBudget::GameWarning(LogCategory::Debug, "Could not create a runtime object : ID already in use...");
        return false;
    }
    object->SetID(id);
    object->AddRef();
    for (u32 i = 0; i < object->GetGroupChildCount(); ++i)
        if (!RegisterRuntimeObject(nextRuntimeID++, object->GetGroupChildAt(i)))
            return false;
    return true;
}

bool Game::DestroyRuntimeObject(i32 id, bool deferred, bool withChildren)
{
    if (id >= 0) {
        LogBudget::GameWarning(LogCategory::Debug, "Trying to delete a non-runtime object... ignored");
        return false;
    }
    const u32 key = static_cast<u32>(id);
    if (runtimeObjects.Find(key) == nullptr)
        return deferred;
    if (deferred)
        DestroyRuntimeObjectDeferred(key, withChildren);
    else
        DestroyRuntimeObjectNow(key, withChildren);
    return true;
}

bool Game::DestroyRuntimeObjectNow(u32 id, bool withChildren)
{
    Object** slot = runtimeObjects.Find(id);
    if (slot == nullptr)
        return false;
    Object* object = *slot;
    runtimeObjects.Remove(id);
    if (object->IsActive()) {
        object->SetState(Object::kStateActive, false);
        object->OnDeactivate();
    }
    if (withChildren) {
        for (u32 i = 0; i < object->GetGroupChildCount(); ++i) {
            Object* child = object->GetGroupChildAt(i);
            child->AddRef();
            DestroyRuntimeObjectNow(child->GetID(), true);
            child->Release();
        }
    } else if (auto* group = static_cast<ObjectGroupAttributes*>(object->GetAttributes(ObjectType::kGroup));
               group != nullptr) {
        group->RemoveAllChildren(true);
    }
    PurgeObjectReferences(object);
    if (Scene* scene = object->GetScene(); scene != nullptr)
        scene->RemoveObject(object, false);
    object->Release();
    return true;
}

void Game::DestroyRuntimeObjectDeferred(u32 id, bool withChildren)
{
    Object* object = *runtimeObjects.Find(id);
    if (withChildren) {
        for (u32 i = 0; i < object->GetGroupChildCount(); ++i) {
            Object* child = object->GetGroupChildAt(i);
            child->AddRef();
            if (runtimeObjects.Find(child->GetID()) != nullptr)
                DestroyRuntimeObjectDeferred(child->GetID(), true);
            child->Release();
        }
    }
    if (auto* group = static_cast<ObjectGroupAttributes*>(object->GetAttributes(ObjectType::kGroup)); group != nullptr) {
        group->RemoveAllChildren(true);
        object->DestroyAttributes(ObjectType::kGroup, true);
    }
    object->SetState(Object::kStateDestructionPending, true);
    deferredDestructions.Add(id);
    PurgeObjectReferences(object);
}

void Game::DestroyAllRuntimeObjects()
{
    // Newest first: each object then leaves the end of the id-ordered tables it is in (the
    // game's and its scene's), so the teardown of many objects moves no table's tail each time.
    while (runtimeObjects.GetCount() != 0) {
        const u32 last = runtimeObjects.GetCount() - 1;
        Object* outermost = runtimeObjects.GetValueAt(last);
        while (outermost->GetParent() != nullptr && IsRuntimeID(outermost->GetParent()->GetID()))
            outermost = outermost->GetParent();
        if (!DestroyRuntimeObjectNow(outermost->GetID(), false))
            runtimeObjects.RemoveAt(last);
    }
    nextRuntimeID = kFirstRuntimeID;
}

void Game::PurgeObjectReferences(Object* object)
{
    if (messageManager != nullptr)
        messageManager->RemoveObjectMessages(object);
    for (u32 i = 0; i < users.GetCount(); ++i)
        if (GamePlayer* user = users.GetValueAt(i); user != nullptr)
            user->RemoveObjectReferences(object);
}

void Game::RecomputeNextRuntimeObjectID()
{
    u32 next = kFirstRuntimeID;
    for (u32 i = 0; i < runtimeObjects.GetCount(); ++i)
        next = std::max(next, runtimeObjects.GetKeyAt(i) + 1);
    for (u32 id : deferredDestructions)
        next = std::max(next, id + 1);
    nextRuntimeID = next;
}

Object* Game::FindObject(u32 objectID, u32 sceneID) const
{
    if (sceneID == 0) {
        u32 index;
        if (runtimeObjects.SearchIndex(objectID, index))
            return runtimeObjects.GetValueAt(index);
    } else if (Scene* scene = FindScene(sceneID); scene != nullptr && scene->IsLoaded()) {
        if (Object* object = scene->GetObject(objectID); object != nullptr)
            return object;
    }
    if (objectID == 0)
        return nullptr;
    for (Object* object : hostObjects) {
        if (object->GetID() != objectID)
            continue;
        const u32 objectSceneID = object->GetScene() != nullptr ? object->GetScene()->GetID() : 0;
        if (IsRuntimeID(objectID) || objectSceneID == sceneID)
            return object;
    }
    return nullptr;
}

bool Game::HoldsObject(const void* address) const
{
    if (address == nullptr)
        return false;
    for (u32 i = 0; i < runtimeObjects.GetCount(); ++i)
        if (runtimeObjects.GetValueAt(i) == address)
            return true;
    for (u32 i = 0; i < scenes.GetCount(); ++i) {
        const Scene* scene = scenes.GetValueAt(i).scene;
        if (scene == nullptr)
            continue;
        for (u32 j = 0; j < scene->GetObjectCount(); ++j)
            if (scene->GetObjectAt(j) == address)
                return true;
    }
    for (const Object* object : hostObjects)
        if (object == address)
            return true;
    return false;
}

bool Game::HoldsUser(const void* address) const
{
    for (u32 i = 0; i < users.GetCount(); ++i)
        if (users.GetValueAt(i) == address)
            return address != nullptr;
    return false;
}

void Game::RegisterObject(Object* object)
{
    if (object != nullptr)
        hostObjects.AddIfNotPresent(object);
}

void Game::UnregisterObject(Object* object)
{
    for (u32 i = 0; i < hostObjects.GetCount(); ++i) {
        if (hostObjects[i] == object) {
            hostObjects.RemoveAt(i);
            return;
        }
    }
}

// Game file lists ---------------------------------------------------------------------------

bool Game::IsModelReferenced(const String& modelName) const
{
    for (const String& referenced : referencedModels)
        if (referenced == modelName)
            return true;
    return false;
}

bool Game::IsResourceReferenced(u8 type, const String& resourceName) const
{
    for (const ReferencedResource& referenced : referencedResources)
        if (referenced.type == type && referenced.name == resourceName)
            return true;
    return false;
}

// Found by name in the index: each call compared every name kept before.
void Game::ForceModelToStayLoaded(const String& modelName, bool force)
{
    const std::string key(modelName.GetBuffer() != nullptr ? modelName.GetBuffer() : "", modelName.GetCharacterCount());
    if (const auto found = stayLoadedModels.find(key); found != stayLoadedModels.end()) {
        if (!force) {
            found->second->Release();
            stayLoadedModels.erase(found);
        }
        return;
    }
    ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    if (!force || factory == nullptr)
        return;
    ObjectModel* model = factory->GetObjectModel(modelName, String());
    if (model == nullptr)
        return;
    // Kept under the model's own name, as the calls that let it go name it.
    const String& name = model->GetName();
    std::string kept(name.GetBuffer() != nullptr ? name.GetBuffer() : "", name.GetCharacterCount());
    if (!stayLoadedModels.emplace(std::move(kept), model).second)
        model->Release();
}

namespace {

std::string StayLoadedKey(u8 type, const String& name)
{
    std::string key(1, static_cast<char>(type));
    return key.append(name.GetBuffer() != nullptr ? name.GetBuffer() : "", name.GetCharacterCount());
}

} // namespace

// Found by type and name in the index rather than by comparing every name kept: 30,000 resources
// forced one after the other spent about 7 s in those comparisons.
void Game::ForceResourceToStayLoaded(u8 type, const String& resourceName, bool force)
{
    std::string key = StayLoadedKey(type, resourceName);
    if (const auto found = stayLoadedIndex.find(key); found != stayLoadedIndex.end()) {
        if (force)
            return;
        Resource* resource = found->second;
        stayLoadedIndex.erase(found);
        for (u32 i = stayLoadedResources.GetCount(); i-- > 0;) {
            if (stayLoadedResources[i] == resource) {
                stayLoadedResources.RemoveAt(i);
                break;
            }
        }
        resource->Release();
        return;
    }
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (!force || factory == nullptr)
        return;
    Resource* resource = factory->GetResource(type, resourceName, String(), false);
    if (resource == nullptr)
        return;
    if (stayLoadedResources.Add(resource) == kInvalidIndex) {
        resource->Release();
        return;
    }
    stayLoadedIndex.emplace(std::move(key), resource);
}

void Game::ReleaseStayLoadedResources()
{
    for (Resource* resource : stayLoadedResources)
        resource->Release();
    stayLoadedResources.RemoveAll(true, true);
    stayLoadedIndex.clear();
}

bool Game::AddMainAIModel(AIModel* model)
{
    if (model == nullptr || mainAIModelSet.count(model) != 0)
        return false;
    if (mainAIModels.Add(model) == kInvalidIndex)
        return false;
    if (!mainAIModelSet.insert(model).second) {
        mainAIModels.RemoveAt(mainAIModels.GetCount() - 1);
        return false;
    }
    model->AddRef();
    return true;
}

void Game::RemoveMainAIModelAt(u32 index)
{
    if (index >= mainAIModels.GetCount())
        return;
    mainAIModelSet.erase(mainAIModels[index]);
    mainAIModels[index]->Release();
    mainAIModels.RemoveAt(index);
}

void Game::SetMainObjectModel(ObjectModel* model)
{
    if (model != nullptr)
        model->AddRef();
    if (mainObjectModel != nullptr)
        mainObjectModel->Release();
    mainObjectModel = model;
}

void Game::SetCameraObjectModel(ObjectModel* model)
{
    if (model != nullptr)
        model->AddRef();
    if (cameraObjectModel != nullptr)
        cameraObjectModel->Release();
    cameraObjectModel = model;
}

bool Game::AddReferencedModel(const String& modelName)
{
    if (IsModelReferenced(modelName))
        return true;
    return referencedModels.Add(modelName) != kInvalidIndex;
}

bool Game::AddReferencedResource(u8 type, const String& resourceName)
{
    if (IsResourceReferenced(type, resourceName))
        return true;
    ReferencedResource entry;
    entry.type = type;
    entry.name = resourceName;
    return referencedResources.Add(entry) != kInvalidIndex;
}

AIVariable* Game::GetOrAddDefaultEnvironmentVariable(const String& variableName)
{
    if (AIVariable* found = defaultEnvironment.Find(variableName); found != nullptr)
        return found;
    if (!defaultEnvironment.AddEmpty(variableName))
        return nullptr;
    return defaultEnvironment.Find(variableName);
}

void Game::CopyDefaultEnvironment(GamePlayer* user)
{
    if (user != nullptr)
        user->GetEnvironment().variables.Copy(defaultEnvironment);
}

String Game::GetUniqueIdentifier() const
{
    String text;
    text.Format("%d", static_cast<int>(identifier));
    return MD5::ComputeString(text);
}

// Other -------------------------------------------------------------------------------------

bool Game::SetAudioListenerObject(Object* object)
{
    if (object != nullptr)
        object->AddRef();
    if (audioListener != nullptr)
        audioListener->Release();
    audioListener = object;
    return true;
}

void Game::SetPackFilePath(const String& path)
{
    packFilePath = path;
    packFilePath.ReplaceChar('\\', '/');
    const u32 lastSlash = packFilePath.FindLast("/");
    if (lastSlash == kInvalidIndex) {
        packDirectory = "./";
        return;
    }
    packDirectory.Empty();
    packDirectory.AppendBytes(lastSlash + 1, packFilePath.GetBuffer());
}

// The URL is the game's text: past the game budget the old one stays (false).
bool Game::SetCurrentUserEnvironmentURL(const String& url)
{
    Kernel::ServerTable* table = Kernel::GetInstance()->GetServerTable();
    if (table == nullptr || !table->environmentURLShare.Resize(url.GetLength(), "Environment server URL"))
        return false;
    table->environmentServerURL = url;
    return true;
}

const String& Game::GetCurrentUserEnvironmentURL() const
{
    static const String empty;
    Kernel::ServerTable* table = Kernel::GetInstance()->GetServerTable();
    return table != nullptr ? table->environmentServerURL : empty;
}

} // namespace Corvane::EngineCore
