/*
 * Ties a user to its objects, scene, HUD, voice list and script environment, and keeps them
 * consistent as they change. SetScene is the hub: it drops what belonged to the old scene, moves
 * the main and camera objects across, then tells the local users already there and the game.
 * Membership of a scene is decided by comparing scene ids, and script handlers are reached through
 * the game's message queue, not called directly. An environment operation may end at once or stay
 * pending, and PollEnvironmentOperation must then be called until the storage is done.
 */
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <algorithm>
#include "EngineCore/LowLevel/System/System.h"

namespace Corvane::EngineCore {

GamePlayer::GamePlayer()
{
    aiController = CORVANE_NEW(AIController, MemoryCategory::AI, nullptr, this);
    CreateHUDTree();
}

GamePlayer::~GamePlayer()
{
    // A pending load or save still has to write its result into this user, so destruction waits:
    // PollEnvironmentOperation leaves pendingOperation alone until the storage is done, then sets
    // kOperationNone and ends the loop.
    while (environment.pendingOperation == kOperationLoad || environment.pendingOperation == kOperationSave)
        PollEnvironmentOperation();
    // Has to come before SetScene, which forgets preloadingScene without stopping it.
    if (preloadingScene != nullptr)
        preloadingScene->StopPreloading(true);
    // Runs while game is still set: leaving asks the game whether the scene is in use, and takes
    // the main and camera objects out of it before their references are dropped below.
    SetScene(nullptr);
    if (hudTree != nullptr) {
        hudTree->SetOwner(nullptr);
        hudTree->Release();
        hudTree = nullptr;
    }
    userID = kNoUserID;
    game = nullptr;
    Replace(activeCamera, nullptr);
    Replace(cameraObject, nullptr);
    Replace(mainObject, nullptr);
    Replace(localSoundSource, nullptr);
    diffusionList.RemoveAll(true, true);
    diffusionRanks.RemoveAll(true, true);
    Memory::Free(aiController, true);
    environment.variables.RemoveAll(true);
}

void GamePlayer::CreateHUDTree()
{
    hudTree = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
    if (hudTree != nullptr)
        hudTree->SetOwner(this);
}

bool GamePlayer::TakesEngineEvent(const AIInstance* instance, const char* handler)
{
    if (instance == nullptr || !instance->IsEnabled() || instance->GetModel() == nullptr)
        return false;
    const auto& handlers = instance->GetModel()->GetHandlers();
    u32 index;
    // The search fills in index, so the flag test must stay behind it. A handler marked
    // kFlagCustom does not take engine events.
    return handlers.SearchIndex(String(handler), index) &&
           (handlers.GetValueAt(index).flags & AIHandler::kFlagCustom) == 0;
}

// Keeps a reference on the new object and drops the one on the old.
void GamePlayer::Replace(Object*& slot, Object* object)
{
    // The new reference is taken first: if slot already holds this object with a single reference,
    // releasing first would destroy it.
    if (object != nullptr)
        object->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = object;
}

// Flags and view settings -------------------------------------------------------------------

void GamePlayer::SetLocal(bool local)
{
    const bool remote = !local;
    if (((flags & kFlagRemote) != 0) == remote)
        return;
    if (remote)
        flags.fetch_or(kFlagRemote, std::memory_order_relaxed);
    else
        flags.fetch_and(~kFlagRemote, std::memory_order_relaxed);
    if (game != nullptr)
        game->LocalityChanged(this);
}

void GamePlayer::EnableRendering(bool on)
{
    if (on)
        flags.fetch_or(kFlagRenderingEnabled, std::memory_order_relaxed);
    else
        flags.fetch_and(~kFlagRenderingEnabled, std::memory_order_relaxed);
}

void GamePlayer::SetViewport(const float* rectangle)
{
    viewport = rectangle != nullptr ? Viewport{rectangle[0], rectangle[1], rectangle[2], rectangle[3]} : Viewport();
}

void GamePlayer::SetRenderPriority(u8 value)
{
    if (value == renderPriority)
        return;
    // Only this user moves in the render order: a loop setting every user's priority stays linear
    // in binary searches, not a sort of every user per call.
    const bool placed = game != nullptr && game->TakeOutOfRenderOrder(this);
    // Changed while the user is out of the order, because a binary search finds it by the priority
    // it was placed with. A user that was not in the order is not put in.
    renderPriority = value;
    if (placed)
        game->PutInRenderOrder(this);
}

void GamePlayer::SetDisplay(u8 value)
{
    if (value == display)
        return;
    const bool placed = game != nullptr && game->TakeOutOfRenderOrder(this);
    display = value;
    if (placed)
        game->PutInRenderOrder(this);
}

// Objects -----------------------------------------------------------------------------------

void GamePlayer::SetMainObject(Object* object)
{
    Replace(mainObject, object);
    if (object != nullptr)
        object->SetFlags(Object::kFlagUsedByUser, true);
}

void GamePlayer::SetCameraObject(Object* object)
{
    // An object that is not a camera counts as null, so passing one clears the camera object; the
    // old one is not kept.
    if (object != nullptr && !object->HasKinds(ObjectType::kCamera))
        object = nullptr;
    Replace(cameraObject, object);
    if (object != nullptr)
        object->SetFlags(Object::kFlagUsedByUser, true);
}

void GamePlayer::SetActiveCamera(Object* camera)
{
    if (camera == activeCamera)
        return;
    if (camera != nullptr && !camera->HasKinds(ObjectType::kCamera))
        camera = nullptr;
    Replace(activeCamera, camera);
    if (camera != nullptr)
        camera->SetState(Object::kStateActive, true);
}

void GamePlayer::SetLocalSoundSourceObject(Object* object)
{
    Replace(localSoundSource, object);
}

void GamePlayer::SetLocalSoundSourceReferenceDistance(f32 distance)
{
    // Testing for greater than zero turns not-a-number into 0 along with the negative values.
    soundReferenceDistance = distance > 0.0f ? distance : 0.0f;
}

void GamePlayer::SetLocalSoundSourceRolloffFactor(f32 factor)
{
    soundRolloffFactor = factor > 0.0f ? factor : 0.0f;
}

void GamePlayer::RemoveObjectReferences(Object* object)
{
    if (aiController != nullptr)
        aiController->ForgetObject(object);
    if (cameraObject != nullptr)
        if (auto* cameraAI = static_cast<AIController*>(cameraObject->GetController(ObjectControllerType::kIndexAI));
            cameraAI != nullptr)
            cameraAI->ForgetObject(object);
}

// Scenes ------------------------------------------------------------------------------------

void GamePlayer::SetScene(Scene* newScene)
{
    // The pointer is dropped without StopPreloading, even when the scene does not change, so
    // entering the preloaded scene does not release the extra models loaded with it.
    preloadingScene = nullptr;
    if (newScene == scene)
        return;
    // Both may belong to the scene being left. EnterScene picks a new active camera when the user
    // has no camera object; with one, activeCamera stays null and GetViewCamera falls back to the
    // camera object.
    Replace(activeCamera, nullptr);
    Replace(localSoundSource, nullptr);
    LeaveScene();
    EnterScene(newScene);
    // Needed before the events are sent: SendSceneEnterEvents finds the users of the scene by this
    // id. No scene is id 0.
    sceneID = scene != nullptr ? scene->GetID() : 0;
    SendSceneEnterEvents();
    if (game != nullptr)
        game->NotifyPlayerSceneChanged(this);
}

void GamePlayer::LeaveScene()
{
    if (scene == nullptr)
        return;
    Scene* old = scene;
    // Cleared before IsSceneInUse is asked, so that this user no longer counts as being in the
    // scene it leaves.
    scene = nullptr;
    sceneID = 0;
    if (mainObject != nullptr)
        old->RemoveObject(mainObject, true);
    if (cameraObject != nullptr)
        old->RemoveObject(cameraObject, true);
    if (game == nullptr || !game->IsSceneInUse(old->GetID()))
        old->DeactivateAllObjects();
    old->Release();
}

void GamePlayer::EnterScene(Scene* newScene)
{
    scene = newScene;
    if (scene == nullptr)
        return;
    scene->AddRef();
    if (mainObject != nullptr) {
        scene->AddObject(mainObject);
        mainObject->SetState(Object::kStateActive, true);
    }
    // The choice of camera runs in opposite directions: a camera object becomes the scene's active
    // camera, while a user without one adopts the camera the scene already has.
    if (cameraObject != nullptr) {
        scene->AddObject(cameraObject);
        scene->SetActiveCamera(cameraObject);
    } else {
        SetActiveCamera(scene->GetActiveCamera());
    }
}

void GamePlayer::ApplyActiveCameraToScene()
{
    ServiceTrace::RecordF("GamePlayer::ApplyActiveCameraToScene %u", userID);
    if (!IsLocal() || scene == nullptr)
        return;
    if (Object* camera = GetViewCamera(); camera != nullptr)
        scene->SetActiveCamera(camera);
}

bool GamePlayer::StartScenePreloading(Scene* target, Array<String>* extraModels, u32 maxFilesPerFrame)
{
    if (target == scene)
        return false;
    // A status strictly between 0 and 1 means preloading is under way: it is left running and the
    // new extraModels are ignored. At any other status it is stopped and started afresh.
    if (target != nullptr && target == preloadingScene) {
        const f32 status = target->GetPreloadingStatus();
        if (status > 0.0f && status < 1.0f)
            return true;
    }
    // A user preloads one scene at a time. A null target therefore just cancels the earlier
    // preloading and returns false.
    if (preloadingScene != nullptr)
        preloadingScene->StopPreloading(true);
    preloadingScene = target;
    if (target == nullptr)
        return false;
    const Array<String> none;
    return target->StartPreloading(extraModels != nullptr ? *extraModels : none, static_cast<i32>(maxFilesPerFrame));
}

void GamePlayer::StopScenePreloading(const Scene* target)
{
    if (target == nullptr || target != preloadingScene)
        return;
    preloadingScene->StopPreloading(true);
    preloadingScene = nullptr;
}

f32 GamePlayer::GetScenePreloadingStatus() const
{
    return preloadingScene != nullptr ? preloadingScene->GetPreloadingStatus() : -1.0f;
}

// Queues "handler(otherID)" for every instance of this user that takes that engine event.
void GamePlayer::SendSceneHandlerCall(GamePlayer* target, const char* handler, u32 otherID, bool delayed)
{
    MessageManager* messages = game != nullptr ? game->GetMessageManager() : nullptr;
    if (messages == nullptr || target == nullptr)
        return;
    AIController& controller = target->GetAIController();
    for (u32 i = 0; i < controller.GetInstanceCount(); ++i) {
        AIInstance* instance = controller.GetInstanceAt(i);
        if (!TakesEngineEvent(instance, handler))
            continue;
        messages->PushString(handler);
        messages->PushNumber(static_cast<f32>(otherID));
        const char* model = instance->GetModel()->GetShortName().GetBuffer();
        // The delayed form has a delay of zero: it goes through the delayed queue, which
        // Game::Update advances ahead of FlushMessages.
        if (delayed)
            messages->QueueDelayedMessage(target, model, MessageManager::kUserEvent, 0.0f);
        else
            messages->QueueMessage(target, model, MessageManager::kUserEvent);
    }
}

// The users already in the scene hear of this user; this user finds them in the set at once.
void GamePlayer::SendSceneEnterEvents()
{
    if (game == nullptr || scene == nullptr)
        return;
    // The user set is rebuilt from the scene ids of the game's users. Once this user is in it,
    // UpdateSceneMembership finds it present and does not announce it a second time.
    scene->RemoveAllUsers();
    const IntegerHashTable<GamePlayer*>& users = game->GetUsers();
    for (u32 i = 0; i < users.GetCount(); ++i) {
        GamePlayer* other = users.GetValueAt(i);
        if (other == nullptr || other->sceneID != sceneID)
            continue;
        scene->AddUser(other->userID);
        if (other->IsLocal() && other != this)
            SendSceneHandlerCall(other, "onUserEnterScene", userID, true);
    }
}

// Compares the scene's user set with the scene ids of the game's users, and either reports the
// differences (notify) or applies them to the set. Say user 7 takes this scene's id: the notify
// pass queues onUserEnterScene(7) and leaves the set alone, the other pass adds 7, and the next
// frame finds no difference to report.
void GamePlayer::UpdateSceneMembership(bool notify)
{
    if (game == nullptr || scene == nullptr)
        return;
    const IntegerHashTable<GamePlayer*>& users = game->GetUsers();
    for (u32 i = 0; i < users.GetCount(); ++i) {
        const GamePlayer* other = users.GetValueAt(i);
        if (other == nullptr || other->sceneID != sceneID || scene->HasUser(other->userID))
            continue;
        if (!notify)
            scene->AddUser(other->userID);
        else if (other->userID != userID)
            SendSceneHandlerCall(this, "onUserEnterScene", other->userID, false);
    }
    // The loop head has no increment: after RemoveUser the next entry is looked for at the same i,
    // so i moves on only past entries that stay.
    for (u32 i = 0; i < scene->GetUserCount();) {
        const u32 id = scene->GetUserAt(i);
        const GamePlayer* other = game->FindPlayer(id);
        if (other != nullptr && other->sceneID == sceneID) {
            ++i;
            continue;
        }
        if (notify) {
            if (id != userID)
                SendSceneHandlerCall(this, "onUserLeaveScene", id, false);
            ++i;
        } else {
            scene->RemoveUser(id);
        }
    }
}

// Voice -------------------------------------------------------------------------------------

bool GamePlayer::AddUserToDiffusionList(u32 id)
{
    if (IsUserInDiffusionList(id))
        return true;
    // Budget first, then the list, then the rank; a failure undoes the steps before it, so both
    // arrays keep the same length and matching places. With 8-byte pointers an entry costs 4 + 16
    // + 40 = 60 bytes.
    if (!diffusionShare.Take(kDiffusionEntryBytes, "Diffusion list entry"))
        return false;
    if (diffusionList.Add(id) == kInvalidIndex) {
        diffusionShare.ShrinkTo(diffusionShare.GetBytes() - kDiffusionEntryBytes);
        return false;
    }
    if (diffusionRanks.Add(nextDiffusionRank) == kInvalidIndex) {
        diffusionList.RemoveAt(diffusionList.GetCount() - 1);
        diffusionShare.ShrinkTo(diffusionShare.GetBytes() - kDiffusionEntryBytes);
        return false;
    }
    // A rank is not handed out twice, not even after EmptyDiffusionList, which keeps
    // diffusionRanks rising.
    diffusionMembers.emplace(id, nextDiffusionRank++);
    flags |= kFlagDiffusionListChanged;
    return true;
}

void GamePlayer::RemoveUserFromDiffusionList(u32 id)
{
    const auto member = diffusionMembers.find(id);
    if (member == diffusionMembers.end())
        return;
    const u64 rank = member->second;
    diffusionMembers.erase(member);
    const u64* ranks = diffusionRanks.GetCount() > 0 ? &diffusionRanks[0] : nullptr;
    // Example: ids 5, 9 and 7 have ranks 0, 1 and 2. Removing 9 finds rank 1 at place 1 and leaves
    // ids 5, 7 with ranks 0, 2; the next id gets rank 3. Both arrays must keep their order for
    // this search to work.
    const u64* at = std::lower_bound(ranks, ranks + diffusionRanks.GetCount(), rank);
    if (at != ranks + diffusionRanks.GetCount() && *at == rank) {
        const u32 i = static_cast<u32>(at - ranks);
        diffusionList.RemoveAt(i);
        diffusionRanks.RemoveAt(i);
        diffusionShare.ShrinkTo(diffusionShare.GetBytes() - kDiffusionEntryBytes);
    }
    flags |= kFlagDiffusionListChanged;
}

void GamePlayer::EmptyDiffusionList()
{
    if (diffusionList.IsEmpty())
        return;
    diffusionList.RemoveAll(true, true);
    diffusionRanks.RemoveAll(true, true);
    diffusionMembers.clear();
    diffusionShare.Give();
    flags |= kFlagDiffusionListChanged;
}

bool GamePlayer::ReadMicrophoneData(Buffer& out, u8& channels, u16& rate)
{
    SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice();
    if (sound == nullptr || !sound->IsDiffusing())
        return false;
    // Reading and clearing share one lock: letting go of it in between could throw away samples
    // captured meanwhile.
    sound->LockCaptureBuffer();
    Buffer& captured = sound->GetCaptureBuffer();
    bool appended = false;
    // channels and rate are written only when something was captured, so a caller must not rely on
    // them after false.
    if (captured.GetLength() != 0) {
        appended = out.AddData(captured.GetLength(), captured.GetData());
        channels = sound->GetCaptureChannelCount();
        rate = sound->GetCaptureRate();
    }
    sound->ClearCaptureBuffer();
    sound->UnlockCaptureBuffer();
    return appended;
}

// Environment -------------------------------------------------------------------------------

AIVariable* GamePlayer::GetOrAddEnvironmentVariable(const String& variableName)
{
    if (AIVariable* found = environment.variables.Find(variableName); found != nullptr)
        return found;
    if (!environment.variables.AddEmpty(variableName))
        return nullptr;
    return environment.variables.Find(variableName);
}

AIVariable* GamePlayer::SetEnvironmentVariable(const String& variableName, const AIVariable& value)
{
    AIVariable* variable = GetOrAddEnvironmentVariable(variableName);
    if (variable != nullptr)
        *variable = value;
    return variable;
}

void GamePlayer::RemoveEnvironmentVariable(const String& variableName)
{
    environment.variables.Remove(variableName);
}

void GamePlayer::RemoveEnvironmentVariableAt(u32 index)
{
    if (index < environment.variables.GetCount())
        environment.variables.RemoveAt(index);
}

bool GamePlayer::Environment::SetText(String Environment::*field, const String& text)
{
    // What the texts hold apart from the one replaced. With lengths 7, 10 and 20, a new title of
    // 15 gives 37 - 10 = 27, and 42 is asked of the budget. Widening the first term makes the
    // whole sum 64-bit.
    const u64 others = u64(name.GetLength()) + title.GetLength() + description.GetLength() - (this->*field).GetLength();
    if (!textShare.Resize(others + text.GetLength(), "User environment text"))
        return false;
    this->*field = text;
    return true;
}

void GamePlayer::ClearEnvironment()
{
    environment.variables.RemoveAll(true);
}

i32* GamePlayer::ResultOf(u32 operation)
{
    switch (operation) {
    case kOperationSave:
        return &environment.saveResult;
    case kOperationLoad:
        return &environment.loadResult;
    case kOperationDelete:
        return &environment.deleteResult;
    default:
        return nullptr;
    }
}

bool GamePlayer::RunEnvironmentOperation(u32 operation)
{
    // The storage state in System is shared, so a request made while another operation is pending
    // is refused, not queued.
    if (game == nullptr || !game->HasEnvironmentCallback(operation) || System::IsStorageOperationPending())
        return false;
    System::BeginStorageOperation();
    const bool carried = game->CallEnvironmentCallback(operation, this, environment.name);
    const i32 code = static_cast<i32>(System::GetStorageOperationResult());
    i32* result = ResultOf(operation);
    // Still pending after the callback: result 0 marks it as under way, and
    // PollEnvironmentOperation fills in the final value later.
    if (carried && System::IsStorageOperationPending()) {
        *result = 0;
        environment.pendingOperation = operation;
        return true;
    }
    environment.pendingOperation = kOperationNone;
    // Finished at once. A save gives 1 whatever the code; a load or delete gives its code, or 1
    // for a code of 0. If the callback returned false, a code of 0 becomes -1. So 0 stays reserved
    // for an operation under way.
    if (carried)
        *result = operation == kOperationSave ? 1 : (code != 0 ? code : 1);
    else
        *result = code != 0 ? code : -1;
    return carried;
}

bool GamePlayer::SaveEnvironment()
{
    return RunEnvironmentOperation(kOperationSave);
}

// A name the game budget cannot hold is not taken: the operation is not run (false).
bool GamePlayer::LoadEnvironment(const String& environmentName)
{
    // The name is stored first because the callback is given environment.name. It stays stored
    // even if the operation is then refused.
    return environment.SetText(&Environment::name, environmentName) && RunEnvironmentOperation(kOperationLoad);
}

bool GamePlayer::DeleteEnvironment(const String& environmentName)
{
    return environment.SetText(&Environment::name, environmentName) && RunEnvironmentOperation(kOperationDelete);
}

bool GamePlayer::SaveEnvironmentVariable(const String& variableName)
{
    return game != nullptr && game->CallEnvironmentVariableCallback(true, this, environment.name, variableName);
}

bool GamePlayer::LoadEnvironmentVariable(const String& variableName)
{
    return game != nullptr && game->CallEnvironmentVariableCallback(false, this, environment.name, variableName);
}

void GamePlayer::PollEnvironmentOperation()
{
    if (System::IsStorageOperationPending())
        return;
    // With nothing pending ResultOf gives null and no result is written. A code of 0 is stored as
    // -1, since 0 would read as still under way.
    if (i32* result = ResultOf(environment.pendingOperation); result != nullptr) {
        const i32 code = static_cast<i32>(System::GetStorageOperationResult());
        *result = code != 0 ? code : -1;
    }
    environment.pendingOperation = kOperationNone;
}

} // namespace Corvane::EngineCore
