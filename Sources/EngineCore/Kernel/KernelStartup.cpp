// Kernel start-up, frame and shutdown: the services are created, driven and torn down in a
// fixed order, because later services and the client rely on the earlier ones.
#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/K7ZX/AINativeAPI.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Localization.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Maths/Noise.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/StringManager.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Location/LocationState.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/System/System.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <unistd.h>

namespace Corvane::EngineCore {

namespace {
// Destroys and frees a service made in CreateServices, and clears its member.
template <typename T>
void DeleteService(T*& service)
{
    Memory::Free(service, true);
}

constexpr u32 kAsyncLoadPollMicroseconds = 1000;
} // namespace

bool Kernel::Init(u32 type)
{
    if (initialized)
        return true;
    clientType = type;
    StartFoundation();
    CreateServices();
    SetCurrentGame(nullptr);
    currentScene = nullptr;
    renderer = nullptr;
    SetMainRenderTarget(nullptr);
    SetLastFailedScript(nullptr);
    dataFolder = "";
    Log::MessageF(LogCategory::Debug, "K7ZKernel initialized (memory used: %d, main thread ID: %p)",
                  static_cast<int>(Memory::GetTotalMemoryUsed()), reinterpret_cast<void*>(mainThreadID));
    initialized = 1;
    return true;
}

void Kernel::StartFoundation()
{
    Crc32::BuildTable();
    Math::Init();
    Noise::Init();
    Log::ResetCategories();
    System::Init();
    GFXFont::InitializeSystem();
    Log::SetCategoryName(LogCategory::Debug, "Debug");
    Log::SetCategoryName(LogCategory::Rendering, "Rendering");
    Log::SetCategoryName(LogCategory::LoadSave, "Load/Save");
    Log::SetCategoryName(LogCategory::Import, "Import");
    Log::SetCategoryName(LogCategory::Scripting, "Scripting");
    Log::SetCategoryName(LogCategory::Game, "Game");
    Log::SetCategoryName(LogCategory::Sound, "Sound");
    Log::SetCategoryName(LogCategory::Export, "Export");
    Log::SetCategoryName(LogCategory::Editor, "Editor");
    Log::SetCategoryName(LogCategory::Network, "Network");
    for (u32 tag = MemoryCategory::kFirstNamed; tag <= MemoryCategory::kLastNamed; ++tag)
        Memory::SetTagName(static_cast<MemoryTag>(tag), MemoryCategory::GetName(static_cast<MemoryTag>(tag)));
    SceneDynamicsManager::InitializeODE();
    AIRuntime::StartScriptMemoryHooks();
}

// Each service is stored as soon as it exists; one that cannot be allocated stays null and
// every user of it checks for that.
void Kernel::CreateServices()
{
    timer = CORVANE_NEW(Timer, MemoryCategory::None);
    objectFactory = CORVANE_NEW(ObjectFactory, MemoryCategory::None);
    objectModelFactory = CORVANE_NEW(ObjectModelFactory, MemoryCategory::None);
    resourceFactory = CORVANE_NEW(ResourceFactory, MemoryCategory::None);
    XMLTemplate::InstallScriptXMLAccess();
    sceneFactory = CORVANE_NEW(SceneFactory, MemoryCategory::None);
    gameFactory = CORVANE_NEW(GameFactory, MemoryCategory::None);
    gfxDevice = CORVANE_NEW(GFXDevice, MemoryCategory::None);
    inpDevice = CORVANE_NEW(INPDevice, MemoryCategory::None);
    sndDevice = CORVANE_NEW(SNDDevice, MemoryCategory::None);
    movPlayer = CORVANE_NEW(MOVPlayer, MemoryCategory::None);
    vidDevice = CORVANE_NEW(VIDDevice, MemoryCategory::None);
    particleUpdater = CORVANE_NEW(GFXParticleSystemUpdater, MemoryCategory::None);
    oceanUpdater = CORVANE_NEW(SceneOceanUpdater, MemoryCategory::None);
    scriptAPI = CORVANE_NEW(AIScriptAPI, MemoryCategory::AI);
    nativeAPI = CORVANE_NEW(AINativeAPI, MemoryCategory::AI);
    fileManager = CORVANE_NEW(FileManager, MemoryCategory::None);
    locationState = CORVANE_NEW(LocationState, MemoryCategory::None);
    localization = CORVANE_NEW(Localization, MemoryCategory::None);
    serverTable = CORVANE_NEW(ServerTable, MemoryCategory::None);
}

bool Kernel::Update()
{
    if (!initialized)
        return false;
    if (shutdownRequested) {
        SetCurrentGame(nullptr);
        if (gameFactory != nullptr)
            gameFactory->StopAllGames();
        return false;
    }
    if (timer != nullptr)
        timer->Update();
    if (fileManager != nullptr)
        fileManager->Update();
    if (locationState != nullptr)
        locationState->Update();
    if (inpDevice != nullptr)
        inpDevice->Update();
    return UpdateGames();
}

// Every running, unpaused game is updated and then drawn as the current game. Once the player
// is quitting, no picture of it is ever shown: the frame is not drawn, so that a scene of many
// pieces (a mesh of 100,000 subsets drew for a second) does not hold the quit back.
bool Kernel::UpdateGames()
{
    bool result = true;
    for (u32 i = 0; gameFactory != nullptr && i < gameFactory->GetGameCount(); ++i) {
        Game* game = gameFactory->GetGameAt(i);
        if (game == nullptr || !game->IsRunning() || game->IsPaused())
            continue;
        result = game->Update() && result;
        if (ScriptInterrupt::IsRequested())
            continue;
        SetCurrentGame(game);
        Render();
        SetCurrentGame(nullptr);
    }
    return result;
}

void Kernel::Shutdown()
{
    if (!initialized)
        return;
    WaitForAsyncLoads();
    Memory::Free(renderer, true);
    SetLastFailedScript(nullptr);
    SetCurrentGame(nullptr);
    SetMainRenderTarget(nullptr);
    AIInstance::ClearRunningInstances();
    StopDevices();
    DeleteService(gameFactory);
    DeleteService(timer);
    if (objectFactory != nullptr)
        objectFactory->Dump();
    if (objectModelFactory != nullptr)
        objectModelFactory->Dump();
    if (resourceFactory != nullptr)
        resourceFactory->Dump();
    if (sceneFactory != nullptr)
        sceneFactory->Dump();
    DeleteServices();
    AIRuntime::StopScriptMemoryHooks();
    SceneDynamicsManager::ShutdownODE();
    GFXFont::ShutdownSystem();
    ClearFolders();
    clientOptions.RemoveAll(true);
    StopFoundation();
    initialized = 0;
    shutdownRequested = 0;
}

// Resources that a worker still decodes must finish before the services they use go away. What
// they decode would be thrown away, so each is cancelled first and its worker ends within a few
// milliseconds; the wait is still bounded so that a load that never ends cannot hang the exit.
void Kernel::WaitForAsyncLoads()
{
    if (resourceFactory != nullptr)
        resourceFactory->CancelAsyncLoads();
    u32 waited = 0;
    u32 before = ~0u;
    while (resourceFactory != nullptr) {
        // One load completes per call: calls go on without a pause while they make progress.
        const u32 pending = resourceFactory->UpdateAsyncLoads();
        if (pending == 0)
            return;
        const bool progressed = pending < before;
        before = pending;
        if (progressed)
            continue;
        if (waited >= shutdownWaitLimit) {
            Log::WarningF(LogCategory::None,
                          "Kernel::Shutdown ( ) : asynchronous resource loads still pending after %u ms, going on",
                          waited);
            return;
        }
        usleep(kAsyncLoadPollMicroseconds);
        waited += kAsyncLoadPollMicroseconds / 1000;
    }
}

void Kernel::StopDevices()
{
    if (sndDevice != nullptr)
        sndDevice->Shutdown();
    if (vidDevice != nullptr)
        vidDevice->Shutdown();
    if (gfxDevice != nullptr)
        gfxDevice->Shutdown();
}

void Kernel::DeleteServices()
{
    DeleteService(objectFactory);
    DeleteService(objectModelFactory);
    DeleteService(resourceFactory);
    DeleteService(sceneFactory);
    DeleteService(scriptAPI);
    DeleteService(nativeAPI);
    if (serverTable != nullptr) {
        serverTable->environmentServerURL.Empty();
        serverTable->environmentURLShare.Give();
        serverTable->servers.RemoveAll(true);
    }
    DeleteService(serverTable);
    DeleteService(localization);
    DeleteService(fileManager);
    DeleteService(locationState);
    DeleteService(oceanUpdater);
    DeleteService(particleUpdater);
    DeleteService(vidDevice);
    DeleteService(movPlayer);
    DeleteService(inpDevice);
    DeleteService(sndDevice);
    DeleteService(gfxDevice);
}

void Kernel::ClearFolders()
{
    dataFolder.Empty();
    secondDataFolder.Empty();
    overrideDataProfileName.Empty();
    currentDataProfileName.Empty();
    emptyFolder.Empty();
    resourceFolders.RemoveAll(true, true);
}

void Kernel::StopFoundation()
{
    StringManager::GetInstance().OnShutdown();
    Memory::OnShutdown();
    System::Shutdown();
    Log::ClearCategories();
}

} // namespace Corvane::EngineCore
