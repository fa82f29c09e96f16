/*
 * Moves a game between idle, running and paused, plays its overlay movie and holds the client
 * callbacks. The state lives in two flags, running and paused; with both at zero the game is idle.
 * A start from idle and a stop both go through Reset, which tears down players, objects, scenes
 * and plug-ins and puts the frame settings back to their defaults, though a stop during kernel
 * shutdown skips it. Scripts hear of pause, resume and quit through application events, plug-ins
 * through NotifyNativePlugins, and the order of the two matters in each transition. The overlay
 * movie is tracked by its name: an empty name means that none is playing.
 */
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/GameCurrentScope.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Corvane::EngineCore {

namespace {

// A null player gives false, so a caller may use the player without a further test once this has
// returned true.
bool UsesPlatformMoviePlayer(const MOVPlayer* player)
{
    return player != nullptr && player->GetPlatformState()[0] != 0;
}

} // namespace

// Lifecycle ---------------------------------------------------------------------------------

bool Game::Start()
{
    // A started or paused game is only marked as running: nothing is reset, reloaded or announced
    // here.
    if (running || paused) {
        running = 1;
        paused = 0;
        return true;
    }
    // Scripts, plug-ins and client callbacks run inside the start: whatever they throw must
    // not take the engine down with it.
    try {
        StartFromIdle();
    } catch (...) {
        Log::Error(LogCategory::Debug, "Unhandled exception... engine stopped.");
        return false;
    }
    // The flags are set only once the whole start has succeeded. Until then the game still counts
    // as idle, so Stop and RequestQuit return at once when a script or plug-in calls them from
    // inside the start.
    running = 1;
    paused = 0;
    return true;
}

// Reset has to come first: it unloads the plug-ins, clears the scenes and sets mainUserID to 0, so
// anything set up before it would be lost. Plug-ins are registered before the player is created,
// and they hear of the start last, when scenes, HUD and AI have been reinitialised.
void Game::StartFromIdle()
{
    Reset();
    Kernel* kernel = Kernel::GetInstance();
    kernel->SetCurrentDataProfileName(dataProfileName);
    // A plug-in that cannot be had does not stop the start; the game goes on without it.
    if (!RegisterNativePlugins())
        Log::Warning(LogCategory::Game, "Could not register all referenced native plugins !");
    // Without a player the scene, HUD and AI steps are skipped, but the start still counts as a
    // success and the plug-ins are still told.
    if (GamePlayer* user = CreatePlayer(static_cast<i32>(mainUserID), kAnyRuntimeID, kAnyRuntimeID); user != nullptr) {
        for (u32 i = 0; i < scenes.GetCount(); ++i)
            if (Scene* scene = scenes.GetValueAt(i).scene; scene != nullptr)
                scene->Reinitialize();
        if (HUDTree* hud = user->GetHUDTree(); hud != nullptr)
            hud->DestroyAll();
        user->GetAIController().Reinitialize();
    }
    GameCurrentScope current(this);
    NotifyNativePlugins(kPluginEventStart);
}

void Game::Pause()
{
    // Only a running game can be paused; an idle one and one already paused are left as they are.
    if (!running || paused)
        return;
    Kernel* kernel = Kernel::GetInstance();
    GameCurrentScope current(this);
    if (!overlayMovieName.IsEmpty())
        if (MOVPlayer* player = kernel->GetMOVPlayer(); player != nullptr)
            player->PlatformPauseMovie(true);
    // Reset puts frameCounter at zero, and while it stays there neither scripts nor plug-ins are
    // told of a pause. The flush delivers the event now, while the game is still marked as running
    // and its sound has not been suspended.
    if (frameCounter != 0) {
        SendApplicationEvent("onApplicationWillPause");
        messageManager->FlushMessages();
    }
    running = 0;
    paused = 1;
    if (GFXDevice* device = kernel->GetGFXDevice(); device != nullptr)
        device->Flush(true);
    // Muting comes before suspending; Resume undoes the two in reverse order, so the device is
    // never unmuted while still suspended.
    if (SNDDevice* sound = kernel->GetSNDDevice(); sound != nullptr) {
        sound->SetMuted(true);
        sound->Suspend(true);
    }
    if (frameCounter != 0)
        NotifyNativePlugins(kPluginEventPause);
}

// On an idle game this is a start, whose result is dropped. A game that is already running is not
// turned away: it goes through the same steps as a paused one.
void Game::Resume()
{
    if (!running && !paused) {
        Start();
        return;
    }
    running = 1;
    paused = 0;
    Kernel* kernel = Kernel::GetInstance();
    // The option is given the value it already holds, so the call matters for what SetOption does
    // besides storing it.
    SetOption(kOptionViewportRotation, options[kOptionViewportRotation], true);
    if (SNDDevice* sound = kernel->GetSNDDevice(); sound != nullptr) {
        sound->Suspend(false);
        sound->SetMuted(false);
    }
    if (!overlayMovieName.IsEmpty())
        if (MOVPlayer* player = kernel->GetMOVPlayer(); player != nullptr)
            player->PlatformPauseMovie(false);
    // Plug-ins hear of the resume before scripts do, the reverse of the order in Pause, so a
    // plug-in is told first when its scripts may call it again.
    if (frameCounter != 0) {
        NotifyNativePlugins(kPluginEventResume);
        SendApplicationEvent("onApplicationHasResumed");
    }
}

// During a kernel shutdown the reset (which reloads models and restarts the script host) is
// skipped, but the game still ends idle: nothing would update or draw a game that says it runs.
void Game::Stop()
{
    if (!running && !paused)
        return;
    ServiceTrace::RecordF("Game::Stop %s", name.GetBuffer());
    {
        GameCurrentScope current(this);
        StopOverlayMovie();
        // The queue is reset before the quit event is sent, never after, as a reset in between
        // could drop the event before the flush delivers it.
        messageManager->Reset();
        SendApplicationEvent("onApplicationWillQuit");
        messageManager->FlushMessages();
        // Plug-ins must be told here, while they are loaded: the Reset below unloads them.
        NotifyNativePlugins(kPluginEventStop);
    }
    if (!Kernel::GetInstance()->IsShutdownRequested())
        Reset();
    running = 0;
    paused = 0;
}

// The game stops at its next update; where the game's quit ends the run (the player), the work
// left in this frame stops as for any quit request, and the shutdown handlers have their grace.
void Game::RequestQuit()
{
    // An idle game has nothing to quit, so no flag is left behind that could end a later run.
    if (!running && !paused)
        return;
    quitRequested = 1;
    ScriptInterrupt::GameAskedToQuit();
}

// Brings the game back to idle from any state, and may be called on a game that is already idle.
// What uses plug-ins, models and the AI runtime goes first, then those are rebuilt, and the plain
// fields get their defaults at the end.
void Game::Reset()
{
    ResetFrameTiming();
    Kernel* kernel = Kernel::GetInstance();
    {
        GameCurrentScope current(this);
        messageManager->Reset();
        // The overlay stops before the movie player is reset, so that its movie is stopped and
        // released through a player that still knows it.
        StopOverlayMovie();
        if (MOVPlayer* player = kernel->GetMOVPlayer(); player != nullptr)
            player->PlatformReset();
        if (SNDDevice* sound = kernel->GetSNDDevice(); sound != nullptr)
            sound->Reset();
        if (VIDDevice* video = kernel->GetVIDDevice(); video != nullptr)
            video->Reset();
        DestroyAllPlayers();
        DestroyAllRuntimeObjects();
        // The table holds a reference to each of these models. They are given back one by one,
        // because clearing the table afterwards only drops the entries.
        for (const auto& kept : stayLoadedModels)
            kept.second->Release();
        stayLoadedModels.clear();
        ReleaseStayLoadedResources();
        ResetScenes();
        // Players, run-time objects and scene contents are gone by now, and the AI runtime is
        // reinitialised only after the plug-ins have left it.
        UnloadNativePlugins();
        usersEntered.RemoveAll(true);
        usersLeft.RemoveAll(true);
        if (aiRuntime != nullptr)
            aiRuntime->Reinitialize();
        // Models come after the runtime has been reinitialised; registered earlier, they would be
        // lost with its old contents.
        ReloadModels();
        SetAudioListenerObject(nullptr);
        if (FileManager* files = kernel->GetFileManager(); files != nullptr)
            files->Reset();
    }
    running = 0;
    paused = 0;
    minFrameTime = 0.0001f;
    maxFrameTime = 0.1f;
    totalFrameTime = 0.0f;
    frameTimeFactor = 1.0f;
    // A zero here also keeps Pause and Resume from notifying anyone until the counter has moved.
    frameCounter = 0;
    mainUserID = 0;
    restartRequested = 0;
    quitRequested = 0;
}

// Every scene is emptied; the ones made at run time go, the ones of the game file stay listed.
void Game::ResetScenes()
{
    for (u32 i = 0; i < scenes.GetCount(); ++i) {
        if (Scene* scene = scenes.GetValueAt(i).scene; scene != nullptr) {
            // Preloading is stopped before the scene is emptied, so that it does not go on filling
            // a cleared scene.
            scene->StopPreloading(true);
            scene->Clear();
        }
    }
    // Walking down from the end keeps removal from moving an entry that is still to be visited.
    // With four entries of which 1 and 3 were made at run time, the loop removes 3, passes 2,
    // removes 1 and passes 0. The test comes before the decrement, so an empty list ends at once
    // and the unsigned index does not wrap.
    for (u32 i = scenes.GetCount(); i-- > 0;) {
        SceneRef& entry = scenes.GetValueAt(i);
        if ((entry.kind & kSceneKindRuntime) == 0)
            continue;
        if (entry.scene != nullptr)
            entry.scene->Release();
        scenes.RemoveAt(i);
    }
}

// The reset that starts a freshly loaded game finds the models as their files hold them: the
// reinitialised AI runtime only needs the AI models registered again. Later resets read the
// files again, so that a restart starts from the stored models. A game may list many models:
// a quit request stops the loop, and the garbage their loads left is collected once, at the end.
void Game::ReloadModels()
{
    // Read and cleared before the loop, so only the first reset after a load counts as fresh, even
    // when a quit request cuts the loop short.
    const bool fresh = modelsFreshlyLoaded;
    modelsFreshlyLoaded = false;
    for (AIModel* model : mainAIModels) {
        if (ScriptInterrupt::WorkDue())
            break;
        if (fresh)
            model->RegisterWithCurrentGame();
        else
            model->Reload();
    }
    if (aiRuntime != nullptr)
        aiRuntime->CollectGarbage(true);
    if (fresh)
        return;
    if (mainObjectModel != nullptr)
        mainObjectModel->Reload();
    if (cameraObjectModel != nullptr)
        cameraObjectModel->Reload();
}

// Overlay movie -----------------------------------------------------------------------------

bool Game::PlayOverlayMovie(const String& movieName)
{
    // Asking for the movie that is already on leaves it playing. An empty name with no overlay
    // also compares equal, and the result is then false.
    if (!(movieName == overlayMovieName)) {
        // The old movie is stopped before the new one is tried, so a movie that fails to load or
        // play leaves no overlay at all.
        StopOverlayMovie();
        MOVPlayer* player = Kernel::GetInstance()->GetMOVPlayer();
        MOVMovie* movie = player != nullptr ? player->LoadMovie(movieName) : nullptr;
        if (movie != nullptr && movie->Play()) {
            // The reference from LoadMovie passes to overlayMovie and is given back by
            // StopOverlayMovie; a movie that does not play is released at once below.
            overlayMovie = movie;
            overlayMovieName = movieName;
        } else if (movie != nullptr) {
            movie->Release();
        }
    }
    return !overlayMovieName.IsEmpty();
}

// The path takes one of three routes: the client's callback, the engine's own movie player, or the
// platform's player. Only the second fills overlayMovie, which is why the name, not the pointer,
// tells whether an overlay is on.
bool Game::PlayOverlayExternalMovie(const String& path)
{
    if (path == overlayMovieName)
        return !overlayMovieName.IsEmpty();
    StopOverlayMovie();
    MOVPlayer* player = Kernel::GetInstance()->GetMOVPlayer();
    // A client callback takes the whole job: when it refuses, no other player is tried.
    if (playOverlayMovie.function != nullptr) {
        if (playOverlayMovie.function(this, path, playOverlayMovie.userData))
            overlayMovieName = path;
    } else if (!UsesPlatformMoviePlayer(player)) {
        MOVMovie* movie = player != nullptr ? player->OpenExternalMovie(Origin::Game, path) : nullptr;
        if (movie != nullptr && movie->Play()) {
            overlayMovie = movie;
            overlayMovieName = path;
        } else if (movie != nullptr) {
            movie->Release();
        }
    } else if (player->PlatformPlayMovie(path)) {
        // When the second state entry is set, the name stays empty although the call succeeds.
        // Pause and Resume then leave the movie alone, and the same path can be played again.
        if (player->GetPlatformState()[1] != 0)
            return true;
        overlayMovieName = path;
    }
    return !overlayMovieName.IsEmpty();
}

// May be called with nothing playing, as Reset does. All routes are stopped without asking which
// one started the movie, so the client's callback can also be called when no overlay is on.
void Game::StopOverlayMovie()
{
    if (stopOverlayMovie.function != nullptr)
        stopOverlayMovie.function(this, stopOverlayMovie.userData);
    MOVPlayer* player = Kernel::GetInstance()->GetMOVPlayer();
    if (UsesPlatformMoviePlayer(player))
        player->PlatformStopMovie();
    if (overlayMovie != nullptr) {
        overlayMovie->Stop();
        overlayMovie->Release();
        // Cleared so that a second stop does not release the movie again.
        overlayMovie = nullptr;
    }
    overlayMovieName.Empty();
}

// Client callbacks --------------------------------------------------------------------------

void Game::SetPlayerSceneChangedCallback(PlayerCallback function, void* userData)
{
    playerSceneChanged = {function, userData};
}

void Game::SetPlayerDestroyedCallback(PlayerCallback function, void* userData)
{
    playerDestroyed = {function, userData};
}

void Game::SetSaveEnvironmentCallback(EnvironmentCallback function, void* userData)
{
    saveEnvironment = {function, userData};
}

void Game::SetLoadEnvironmentCallback(EnvironmentCallback function, void* userData)
{
    loadEnvironment = {function, userData};
}

void Game::SetDeleteEnvironmentCallback(EnvironmentCallback function, void* userData)
{
    deleteEnvironment = {function, userData};
}

void Game::SetSaveEnvironmentVariableCallback(EnvironmentVariableCallback function, void* userData)
{
    saveEnvironmentVariable = {function, userData};
}

void Game::SetLoadEnvironmentVariableCallback(EnvironmentVariableCallback function, void* userData)
{
    loadEnvironmentVariable = {function, userData};
}

void Game::SetQuitCallback(GameCallback function, void* userData)
{
    quit = {function, userData};
}

void Game::SetPlayOverlayMovieCallback(PlayOverlayMovieCallback function, void* userData)
{
    playOverlayMovie = {function, userData};
}

void Game::SetStopOverlayMovieCallback(GameCallback function, void* userData)
{
    stopOverlayMovie = {function, userData};
}

void Game::SetOptionChangedCallback(OptionChangedCallback function, void* userData)
{
    optionChanged = {function, userData};
}

void Game::SetSavePlayerFileCallback(SavePlayerFileCallback function, void* userData)
{
    savePlayerFile = {function, userData};
}

void Game::NotifyPlayerSceneChanged(GamePlayer* user)
{
    if (playerSceneChanged.function != nullptr)
        playerSceneChanged.function(user, playerSceneChanged.userData);
}

// Lets a caller tell a missing callback from one that failed, since CallEnvironmentCallback
// returns false for both.
bool Game::HasEnvironmentCallback(u32 operation) const
{
    switch (operation) {
    case GamePlayer::kOperationSave:
        return saveEnvironment.function != nullptr;
    case GamePlayer::kOperationLoad:
        return loadEnvironment.function != nullptr;
    case GamePlayer::kOperationDelete:
        return deleteEnvironment.function != nullptr;
    default:
        return false;
    }
}

bool Game::CallEnvironmentCallback(u32 operation, GamePlayer* user, const String& environment)
{
    const Callback<EnvironmentCallback>* callback = operation == GamePlayer::kOperationSave   ? &saveEnvironment
                                                    : operation == GamePlayer::kOperationLoad ? &loadEnvironment
                                                    : operation == GamePlayer::kOperationDelete ? &deleteEnvironment
                                                                                                : nullptr;
    // An unknown operation ends here just like one without a callback.
    if (callback == nullptr || callback->function == nullptr)
        return false;
    return callback->function(user, environment, callback->userData);
}

bool Game::CallEnvironmentVariableCallback(bool save, GamePlayer* user, const String& environment,
                                           const String& variable)
{
    // Variables can be saved or loaded but have no delete operation, so a flag is enough to
    // choose.
    const Callback<EnvironmentVariableCallback>& callback = save ? saveEnvironmentVariable : loadEnvironmentVariable;
    if (callback.function == nullptr)
        return false;
    return callback.function(user, environment, variable, callback.userData);
}

} // namespace Corvane::EngineCore
