#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/GameMessageTargets.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/MessageManager.h"

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>

namespace Corvane::EngineCore {

Game::Game()
{
    options[kOptionRenderingEnabled] = 1;
    SetFloatOption(kOptionStereoscopic3DSeparation, 0.064f);
    SetFloatOption(kOptionStereoscopic3DDistortionScaleX, 1.0f);
    SetFloatOption(kOptionStereoscopic3DDistortionScaleY, 1.0f);
}

Game::~Game()
{
    for (GamePlayer* user : users)
        Memory::Free(user, true);
    users.RemoveAll(true, false);
    registeredObjects.RemoveAll(true, false);
    Memory::Free(messageManager, true);
    Memory::Free(messageTargets, true);
    Memory::Free(aiRuntime, true);
    GameFactory* factory = Kernel::GetInstance()->GetGameFactory();
    if (factory != nullptr)
        factory->RemoveGame(this);
}

bool Game::Load() { return true; }

bool Game::Start()
{
    running = 1;
    paused = 0;
    return true;
}

void Game::Pause()
{
    if (running && !paused) {
        running = 0;
        paused = 1;
    }
}

void Game::Resume()
{
    running = 1;
    paused = 0;
}

void Game::Stop()
{
    ServiceTrace::RecordF("Game::Stop %s", name.GetBuffer());
    running = 0;
    paused = 0;
}

bool Game::Update()
{
    ServiceTrace::RecordF("Game::Update %s", name.GetBuffer());
    if (messageManager != nullptr)
        messageManager->FlushMessages();
    for (u32 i = 0; i < users.GetCount(); ++i)
        users[i]->GetAIController().Update();
    return updateResult;
}

AIRuntime* Game::CreateAIRuntime()
{
    aiRuntime = CORVANE_NEW(AIRuntime, MemoryCategory::AI);
    if (aiRuntime != nullptr)
        aiRuntime->SetScriptAPI(Kernel::GetInstance()->GetScriptAPI());
    return aiRuntime;
}

MessageManager* Game::GetMessageManager()
{
    if (messageManager == nullptr) {
        messageTargets = CORVANE_NEW(GameMessageTargets, MemoryCategory::AI, *this);
        messageManager = CORVANE_NEW(MessageManager, MemoryCategory::AI);
        if (messageManager != nullptr)
            messageManager->SetTargets(messageTargets);
    }
    return messageManager;
}

GamePlayer* Game::FindPlayer(u32 userID) const
{
    for (GamePlayer* user : users)
        if (user->GetID() == userID)
            return user;
    return nullptr;
}

void Game::RegisterObject(Object* object)
{
    if (object != nullptr)
        registeredObjects.AddIfNotPresent(object);
}

void Game::UnregisterObject(Object* object)
{
    for (u32 i = 0; i < registeredObjects.GetCount(); ++i) {
        if (registeredObjects[i] == object) {
            registeredObjects.RemoveAt(i);
            return;
        }
    }
}

Object* Game::FindObject(u32 objectID, u32 sceneID) const
{
    if (objectID == 0)
        return nullptr;
    for (Object* object : registeredObjects) {
        if (object->GetID() != objectID)
            continue;
        if ((objectID & Object::kRuntimeIDBit) != 0)
            return object;
        u32 objectSceneID = object->GetScene() != nullptr ? object->GetScene()->GetID() : 0;
        if (objectSceneID == sceneID)
            return object;
    }
    return nullptr;
}

void Game::NotifyNativePlugins(u32 eventID) { ServiceTrace::RecordF("Game::NotifyNativePlugins %#x", eventID); }

void Game::SetOption(u32 id, u32 value, bool)
{
    if (id < kOptionCount)
        options[id] = value;
}

float Game::GetFloatOption(u32 id) const
{
    float value;
    u32 bits = GetOption(id);
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void Game::SetFloatOption(u32 id, float value)
{
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    options[id] = bits;
}

GamePlayer* Game::CreatePlayer(u32 userID)
{
    for (GamePlayer* user : users)
        if (user->GetID() == userID)
            return user;
    GamePlayer* user = CORVANE_NEW(GamePlayer, MemoryCategory::None, userID);
    if (user == nullptr)
        return nullptr;
    if (users.Add(user) == kInvalidIndex) {
        Memory::Free(user, true);
        return nullptr;
    }
    RebuildLocalUserLists();
    return user;
}

void Game::RebuildLocalUserLists()
{
    localUsers.RemoveAll(false, true);
    renderOrder.RemoveAll(false, true);
    for (GamePlayer* user : users) {
        if ((user->GetFlags() & GamePlayer::kFlagRemote) != 0)
            continue;
        localUsers.Add(user);
        u32 position = 0;
        while (position < renderOrder.GetCount() && !RendersBefore(user, renderOrder[position]))
            ++position;
        renderOrder.InsertAt(position, user);
    }
}

bool Game::RendersBefore(const GamePlayer* a, const GamePlayer* b)
{
    if (a->GetDisplay() != b->GetDisplay())
        return a->GetDisplay() < b->GetDisplay();
    if (a->GetRenderPriority() != b->GetRenderPriority())
        return a->GetRenderPriority() > b->GetRenderPriority();
    return a->GetID() < b->GetID();
}

} // namespace Corvane::EngineCore
