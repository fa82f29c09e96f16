/*
 * Runs one frame of the game and keeps its clock. Update handles restart and quit requests, waits
 * for shaders and measures the frame time, then delivers events and messages before it advances
 * the local users' AI, scenes and HUDs. Object destruction, scene unloading and garbage collection
 * come after that, when the users' scripts have had their turn. The measured time passes through a
 * limiter, two clamps and an optional trimmed average. Scripts may stop the game or remove users
 * in mid-frame, so state is checked again between steps.
 */
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/GameCurrentScope.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <unistd.h>

namespace Corvane::EngineCore {

namespace {

// The average drops one smallest and one largest sample, so three is the fewest that leaves one to
// average.
constexpr u32 kMinimumFrameTimeSamples = 3;
constexpr u32 kMaximumFrameTimeSamples = 64;
// The bounds of the frame times that updates use. The minimum has the same ceiling as the
// maximum: the frame limiter sleeps up to the minimum, and one of 30 s made every frame last
// 30 s.
constexpr f32 kShortestFrameTime = 0.0001f;
constexpr f32 kLongestFrameTime = 1.0f;


} // namespace

bool Game::Update()
{
    ServiceTrace::RecordF("Game::Update %s", name.GetBuffer());
    // Cleared before Stop and Start, so that a restart requested while they run is kept for the
    // next update.
    if (restartRequested) {
        restartRequested = 0;
        Stop();
        Start();
    }
    if (quitRequested) {
        quitRequested = 0;
        Stop();
        if (quit.function != nullptr)
            quit.function(this, quit.userData);
        return true;
    }
    Kernel* kernel = Kernel::GetInstance();
    // While shaders are still being built the call ends here: no time is measured, no user is
    // updated and frameCounter does not advance.
    if (!PreloadShaders() || kernel->IsShutdownRequested())
        return true;
    UpdateFrameTime();
    if (VIDDevice* video = kernel->GetVIDDevice(); video != nullptr)
        video->Update();
    CheckOverlayMovieEnd();

    GameCurrentScope current(this);
    NotifyNativePlugins(kPluginEventFrameBegin);
    // Skipped in the first frame, when frameCounter is still 0; arrivals and departures wait in
    // their sets until the next.
    if (frameCounter != 0) {
        SendSessionEnterEvents();
        SendSessionLeaveEvents();
        UpdateSceneMemberships();
    }
    // Delayed messages and HUD input come before the flush, and the flush before UpdateLocalUsers,
    // so that what they queue can be handled in this same frame.
    messageManager->UpdateDelayedMessages(frameTime);
    GFXParticleSystem::FrameNumber = frameCounter;
    UpdateLocalUserHUDInput();
    messageManager->FlushMessages();
    const bool result = UpdateLocalUsers();
    // A script may have asked for shutdown during the update. These steps are then skipped, but
    // plug-ins still get the frame end that matches their frame begin.
    if (!kernel->IsShutdownRequested()) {
        UpdateAudioListener();
        RunDeferredDestructions();
        RunSceneUnloads();
        if (aiRuntime != nullptr)
            aiRuntime->CollectGarbage(false);
    }
    NotifyNativePlugins(kPluginEventFrameEnd);
    ++frameCounter;
    return result && updateResult;
}

// Shader programs are built at most 32 a frame before the game's first real frame. Without a
// graphics device of a drawing kind (driver "none", or none chosen) there is nothing to build
// them for: the game counts them as ready rather than waiting for ever.
bool Game::PreloadShaders()
{
    if (shaderPreloadCursor >= shaderLinks.GetCount())
        return true;
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (device == nullptr || !device->IsInitialized()) {
        // A drawing device that is not ready yet gives false and is asked again next frame.
        // Otherwise the cursor jumps to the end, which marks the work as done.
        const u8 driver = device != nullptr ? device->GetDriverType() : GFXDevice::kDriverTypeNone;
        if (driver == GFXDevice::kDriverTypeGLES || driver == GFXDevice::kDriverTypeGLES2)
            return false;
        shaderPreloadCursor = static_cast<u16>(shaderLinks.GetCount());
        return true;
    }
    Log::Message(LogCategory::Debug, "Preloading some shaders...");
    // The cursor keeps its place between frames: 70 links at 32 a frame leave it at 32, 64 and 70,
    // and the third call returns true. Links of a kind other than 0 are passed over but count
    // towards the 32.
    for (u32 n = 0; n < kShadersPreloadedPerFrame && shaderPreloadCursor < shaderLinks.GetCount(); ++n) {
        const ShaderLink& link = shaderLinks[shaderPreloadCursor++];
        if (link.kind == 0)
            device->PreloadShaderLink(link.kind, link.key[0], link.key[1]);
    }
    return shaderPreloadCursor >= shaderLinks.GetCount();
}

// Frame timing ------------------------------------------------------------------------------

void Game::UpdateFrameTime()
{
    const f32 measured = frameTimer.Update() * frameTimeFactor;
    frameTime = measured;
    if (measured < minFrameTime) {
        // The wait is cut to whole milliseconds: with a minimum of 0.02 s and 0.0125 s measured,
        // 7.5 ms remain and 7 are slept.
        const u32 milliseconds = static_cast<u32>((minFrameTime - measured) * 1000.0f);
        usleep(static_cast<useconds_t>(milliseconds * 1000.0));
    }
    // The minimum is applied last, so it wins when maxFrameTime is the smaller of the two. Raising
    // the time to it also accounts for the sleep, which measured does not include.
    frameTime = measured > maxFrameTime ? maxFrameTime : measured;
    if (frameTime < minFrameTime)
        frameTime = minFrameTime;
    // The total grows by the clamped time, not by the average that may replace frameTime below.
    totalFrameTime += frameTime;
    // Restarted after the sleep, so that the time slept is not counted again in the next frame.
    frameTimer.Reset();
    if (frameTimes.GetCapacity() != 0) {
        if (frameTimes.GetCount() == frameTimes.GetCapacity())
            frameTimes.PopFront();
        frameTimes.PushBack(frameTime);
    }
    UpdateAverageFrameTime();
    if (IsUsingAverageFrameTime())
        frameTime = averageFrameTime;
}

// The mean of the samples without the first smallest and the first largest one.
void Game::UpdateAverageFrameTime()
{
    const u32 count = frameTimes.GetCount();
    u32 smallestAt = 0;
    u32 largestAt = 0;
    f32 smallest = 3.4028235e38f;
    f32 largest = 1.1754944e-38f;
    // Strict comparisons pick the first of equal samples. For 0.016, 0.020, 0.050 and 0.018 the
    // first and third are dropped, and the mean is 0.038 / 2 = 0.019. If all are equal, both
    // indexes are 0 and one sample is dropped.
    for (u32 k = 0; k < count; ++k) {
        const f32 sample = frameTimes.GetAt(k);
        if (sample < smallest) {
            smallest = sample;
            smallestAt = k;
        }
        if (sample > largest) {
            largest = sample;
            largestAt = k;
        }
    }
    f32 sum = 0.0f;
    u32 used = 0;
    for (u32 k = 0; k < count; ++k) {
        if (k == smallestAt || k == largestAt)
            continue;
        sum += frameTimes.GetAt(k);
        ++used;
    }
    // With no sample, one, or two different ones, nothing is left to average, and the current
    // frame time stands in.
    averageFrameTime = used != 0 ? sum / static_cast<f32>(used) : frameTime;
}

void Game::ResetFrameTiming()
{
    frameTimer.Reset();
    frameFlags &= static_cast<u8>(~kFrameFlagUseAverage);
    ResetAverageFrameTime(kDefaultFrameTimeSamples);
}

void Game::SetMinFrameTime(f32 seconds)
{
    // Not-a-number fails both tests and gives the shortest.
    minFrameTime = seconds > kShortestFrameTime ? (seconds < kLongestFrameTime ? seconds : kLongestFrameTime)
                                                : kShortestFrameTime;
}

void Game::SetMaxFrameTime(f32 seconds)
{
    // Not-a-number fails the test and gives the longest. No lower bound is needed here, as
    // UpdateFrameTime raises the result to minFrameTime afterwards.
    maxFrameTime = seconds < kLongestFrameTime ? seconds : kLongestFrameTime;
}

void Game::SetFrameTimeFactor(f32 factor)
{
    frameTimeFactor = factor > 0.0f ? factor : 0.0f;
}

void Game::ResetTotalFrameTime(f32 seconds)
{
    totalFrameTime = seconds > 0.0f ? seconds : 0.0f;
}

void Game::SetUseAverageFrameTime(bool on)
{
    frameFlags = on ? (frameFlags | kFrameFlagUseAverage) : (frameFlags & static_cast<u8>(~kFrameFlagUseAverage));
}

void Game::ResetAverageFrameTime(u32 samples)
{
    // Held between 3 and 64: a request for 1 gives 3, one for 100 gives 64.
    const u32 capacity = samples < kMinimumFrameTimeSamples   ? kMinimumFrameTimeSamples
                         : samples > kMaximumFrameTimeSamples ? kMaximumFrameTimeSamples
                                                              : samples;
    frameTimes.SetCapacity(capacity);
}

// Frame steps -------------------------------------------------------------------------------

void Game::CheckOverlayMovieEnd()
{
    if (overlayMovieName.IsEmpty())
        return;
    MOVPlayer* player = Kernel::GetInstance()->GetMOVPlayer();
    // The platform player decides when its first state entry is non-zero; otherwise the end is
    // read from the movie's own progress, which reaches 1 when it has played through.
    if (player != nullptr && player->GetPlatformState()[0] != 0) {
        if (!player->PlatformIsMoviePlaying())
            StopOverlayMovie();
    } else if (overlayMovie != nullptr && overlayMovie->GetPlaybackProgress() >= 1.0f) {
        StopOverlayMovie();
    }
}

void Game::SendSessionEnterEvents()
{
    SendSessionEvents(usersEntered, "onUserEnterSession");
}

void Game::SendSessionLeaveEvents()
{
    SendSessionEvents(usersLeft, "onUserLeaveSession");
}

void Game::SendSessionEvents(IntegerHashTable<u32>& set, const char* handler)
{
    if (set.GetCount() == 0)
        return;
    for (GamePlayer* user : localUsers) {
        AIController& controller = user->GetAIController();
        for (u32 i = 0; i < controller.GetInstanceCount(); ++i) {
            AIInstance* instance = controller.GetInstanceAt(i);
            if (!GamePlayer::TakesEngineEvent(instance, handler))
                continue;
            for (u32 k = 0; k < set.GetCount(); ++k) {
                const u32 id = set.GetKeyAt(k);
                if (id == user->GetID())
                    continue;
                messageManager->PushString(handler);
                messageManager->PushNumber(static_cast<f32>(id));
                messageManager->QueueMessage(user, instance->GetModel()->GetShortName().GetBuffer(),
                                             MessageManager::kUserEvent);
            }
        }
    }
    // Emptied only after the local users have all been served from it, since they read the same
    // set.
    set.RemoveAll(false);
}

// Every local user hears of the arrivals and departures before any users-present set changes.
void Game::UpdateSceneMemberships()
{
    for (GamePlayer* user : localUsers)
        user->UpdateSceneMembership(true);
    // Users in one scene share its user set. If the first updated it straight away, the second
    // would find the newcomer already there and its scripts would not be told.
    for (GamePlayer* user : localUsers)
        user->UpdateSceneMembership(false);
}

void Game::UpdateLocalUserHUDInput()
{
    const bool overlayPlaying = !overlayMovieName.IsEmpty();
    // The device is read once per display for all the users: reading it for each user's HUD
    // made a frame cost its reads as many times as there are users.
    HUDTree::InputFrame input;
    for (GamePlayer* user : localUsers) {
        HUDTree* hud = user->GetHUDTree();
        if (hud == nullptr)
            continue;
        const GamePlayer::Viewport& viewport = user->GetViewport();
        hud->SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
        hud->UpdateFromInput(overlayPlaying, &input);
    }
}

// Scripts may destroy users while their AI runs: each user is held for its step, and the list
// is read again for every user.
bool Game::UpdateLocalUsers()
{
    bool result = true;
    for (u32 i = 0; i < localUsers.GetCount(); ++i) {
        GamePlayer* user = localUsers[i];
        // Keeps the user alive until the Release below, even if a script removes it from
        // localUsers meanwhile.
        user->AddRef();
        if (Scene* preloading = user->GetPreloadingScene(); preloading != nullptr)
            preloading->UpdatePreloading();
        // Preloading and this poll go on while the game is stopped; the AI, scene and HUD steps
        // below need running.
        const u32 pending = user->GetEnvironment().pendingOperation;
        if (pending == GamePlayer::kOperationLoad || pending == GamePlayer::kOperationSave)
            user->PollEnvironmentOperation();
        if (running) {
            if (AIController* controller = user->FindAIController(); controller != nullptr)
                result = controller->Update();
            // Asked again after the AI, and once more after the scene, because a script may have
            // stopped the game.
            if (running) {
                if (Scene* scene = user->GetScene(); scene != nullptr)
                    scene->Update(static_cast<i32>(frameCounter), frameTime);
                if (running && user->GetHUDTree() != nullptr)
                    user->GetHUDTree()->Update(frameTime);
            }
        }
        user->Release();
    }
    return result;
}

void Game::UpdateAudioListener()
{
    Object* listener = audioListener;
    if (listener == nullptr) {
        // The same choice as GamePlayer::GetViewCamera. With no listener at all, sound is heard
        // from the origin, facing -Z with Y up.
        if (GamePlayer* main = GetMainUser(); main != nullptr)
            listener = main->GetActiveCamera() != nullptr ? main->GetActiveCamera() : main->GetCameraObject();
    }
    Vector3 position(0.0f, 0.0f, 0.0f);
    Vector3 forward(0.0f, 0.0f, -1.0f);
    Vector3 up(0.0f, 1.0f, 0.0f);
    if (listener != nullptr) {
        const Transform& transform = listener->GetTransform();
        position = transform.GetGlobalTranslation();
        // Forward is the negative Z axis, as in the default above, so the object's axis is turned
        // round.
        const Vector3 z = transform.ComputeGlobalZAxis();
        forward = Vector3(-z.x, -z.y, -z.z);
        up = transform.ComputeGlobalYAxis();
    }
    Kernel* kernel = Kernel::GetInstance();
    if (SNDDevice* sound = kernel->GetSNDDevice(); sound != nullptr)
        sound->Update(position, forward, up);
    if (MOVPlayer* player = kernel->GetMOVPlayer(); player != nullptr)
        player->PlatformUpdate();
}

void Game::RunDeferredDestructions()
{
    // On a quit the objects left wait, still whole, for the game's end to destroy them.
    while (!deferredDestructions.IsEmpty() && !ScriptInterrupt::WorkDue()) {
        const u32 last = deferredDestructions.GetCount() - 1;
        DestroyRuntimeObject(static_cast<i32>(deferredDestructions[last]), false, true);
        deferredDestructions.RemoveAt(deferredDestructions.GetCount() - 1);
    }
}

void Game::RunSceneUnloads()
{
    while (!scenesToUnload.IsEmpty()) {
        // Entries are taken from the end and leave the list whether or not the scene was unloaded,
        // so the loop finishes.
        const u32 sceneID = scenesToUnload[scenesToUnload.GetCount() - 1];
        UnloadScene(sceneID);
        scenesToUnload.RemoveAt(scenesToUnload.GetCount() - 1);
    }
}

// A scene a local user is in stays loaded; it leaves the list all the same.
void Game::UnloadScene(u32 sceneID)
{
    Scene* scene = FindScene(sceneID);
    if (scene == nullptr || IsSceneInUse(scene->GetID()))
        return;
    // Ids are collected first because destroying objects changes runtimeObjects, which must not
    // happen during a walk over it.
    Array<u32> inScene;
    for (u32 i = 0; i < runtimeObjects.GetCount(); ++i)
        if (runtimeObjects.GetValueAt(i)->GetScene() == scene)
            inScene.Add(runtimeObjects.GetKeyAt(i));
    for (u32 id : inScene)
        DestroyRuntimeObjectNow(id, false);
    // Has to come before Clear: it goes through the scene's object list to find the objects still
    // in it.
    PurgeSceneObjectReferences(scene);
    RecomputeNextRuntimeObjectID();
    scene->StopPreloading(true);
    scene->Clear();
}

void Game::PurgeSceneObjectReferences(Scene* scene)
{
    for (u32 i = 0; i < scene->GetObjectCount(); ++i)
        PurgeObjectReferences(scene->GetObjectAt(i));
}

} // namespace Corvane::EngineCore
