/*
 * Runs one host tick of the client: a pending start or a quit takes the whole tick, otherwise
 * files and network are updated and the step for the current state runs. The waiting steps poll a
 * pack's status, load the pack once it is ready, move the state on and mostly end in StepRunning,
 * which advances the game and the kernel. The quit and gameStopped flags are the shared way to end
 * a run: a step raises them, and the next tick calls Stop. In modes 2 and 3 the options also
 * travel through environment variables of the current user, published once after the start-up pack
 * loads and polled on each running frame.
 */
#include "ClientCore/Engine/ClientEngine.h"

#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ConfigFile.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/System/System.h"

#include <unistd.h>

namespace Corvane::ClientCore {

using namespace EngineCore;

namespace {

// Null when there is no game or when the game has no player under its main user ID; callers take
// that as no one to exchange options with.
GamePlayer* FindCurrentUser(Game* game)
{
    return game != nullptr ? game->FindPlayer(game->GetMainUserID()) : nullptr;
}

// Creates the variable if the user does not have it yet, so publishing does not depend on what the
// pack declares. A null variable drops the value silently.
void PublishString(GamePlayer& user, const char* name, const char* value)
{
    AIVariable* variable = user.GetOrAddEnvironmentVariable(name);
    if (variable != nullptr)
        variable->SetStringValue(value);
}

// The value travels as a 32-bit float, so whole numbers are exact up to 16777216, far above the
// levels and sizes published here.
void PublishNumber(GamePlayer& user, const char* name, u32 value)
{
    AIVariable* variable = user.GetOrAddEnvironmentVariable(name);
    if (variable != nullptr)
        variable->SetNumberValue(static_cast<f32>(value));
}

void PublishBoolean(GamePlayer& user, const char* name, bool value)
{
    AIVariable* variable = user.GetOrAddEnvironmentVariable(name);
    if (variable != nullptr)
        variable->SetBooleanValue(value);
}

// The settings screen may leave any kind of value in a variable: only a number is read back as
// a level, and only a boolean as a switch.
bool ReadNumber(GamePlayer& user, const char* name, u32& out)
{
    AIVariable* variable = user.GetEnvironment().variables.Find(name);
    if (variable == nullptr || variable->GetType() != AIVariable::kTypeNumber)
        return false;
    // The range is tested before the cast because converting an out-of-range float to an integer
    // is undefined in C++. A negative, too large or NaN value reads as 0 and still counts as read,
    // while 2.7 is cut to 2. The upper bound is 2 to the power 32, which a float holds exactly,
    // unlike the largest u32.
    f32 number = variable->GetNumberValue();
    out = number >= 0.0f && number < 4294967296.0f ? static_cast<u32>(static_cast<i64>(number)) : 0;
    return true;
}

// Leaves out untouched when it returns false, so a missing variable or one of another type, such
// as the number 1, is no answer rather than a false.
bool ReadBoolean(GamePlayer& user, const char* name, bool& out)
{
    AIVariable* variable = user.GetEnvironment().variables.Find(name);
    if (variable == nullptr || variable->GetType() != AIVariable::kTypeBoolean)
        return false;
    out = variable->GetBooleanValue();
    return true;
}

u32 MemoryMegabytes()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell; the caller then publishes 0.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened to 64 bits first, since the byte count can exceed 32 bits. The
    // shift by 20 turns bytes into units of 1048576: 2097152 pages of 4096 bytes give 8192.
    return static_cast<u32>((static_cast<u64>(pages) * static_cast<u64>(pageSize)) >> 20);
}

} // namespace

// Returns 1 when the run goes on after the step, and 0 when the tick went to a start or a stop,
// when there is no game, or when the run is ending.
u32 ClientEngine::RunOneFrame()
{
    if (startPending) {
        // A session that is past these two states is stopped before the new start; an idle engine
        // or one waiting for its main pack goes straight to Start.
        if (state != kStateIdle && state != kStateWaitingForMainPack)
            Stop(true);
        Start();
        return 0;
    }
    // Tested before the updates, so a quit raised during one tick is carried out at the beginning
    // of the next, outside the step that raised it.
    if (quit || gameStopped) {
        Stop(false);
        return 0;
    }
    if (kernel->GetFileManager() != nullptr)
        kernel->GetFileManager()->Update();
    if (networkManager != nullptr)
        networkManager->Update();
    if (state == kStateWaitingForStartupPack)
        return StepWaitingForStartupPack();
    if (state == kStateWaitingForMainPack)
        return StepWaitingForMainPack();
    if (state == kStateApplyingEnvironment)
        return StepApplyingEnvironment();
    // Both game-running states end here, and so does the idle state, where a missing game makes
    // the step return 0.
    return StepRunning();
}

u32 ClientEngine::StepWaitingForStartupPack()
{
    const float status = GetPackStatus(startupPackURL, Origin::Player);
    // A start-up pack that cannot be fetched ends the run as a main pack does: nothing would
    // ever move the player on to the main pack.
    if (status == kPackStatusFailed) {
        FailDownload(startupPackURL);
        RequestQuit();
        return 0;
    }
    // Only exactly 1 means ready. Any lower status other than the failure value falls through to
    // StepRunning, and the pack is asked about again next tick.
    if (status == 1.0f) {
        if (!LoadPack(startupPackURL)) {
            RequestQuit();
            OnGameQuit(game, this);
            return 0;
        }
        // The settings screen takes its values from the options, but only if there is a current
        // user to hold them. Otherwise the start-up description, if given, fills the environment,
        // and it is emptied so that it is applied once.
        if ((mode == 2 || mode == 3) && FindCurrentUser(game) != nullptr) {
            PublishOptions();
        } else if (!startupDescription.IsEmpty()) {
            Log::Message(kLogApplication, startupDescription.GetBuffer());
            gameManager->CreateFromString(startupDescription.GetBuffer());
            startupDescription.Empty();
        }
        state = kStateStartupGameRunning;
    }
    return StepRunning();
}

u32 ClientEngine::StepWaitingForMainPack()
{
    // An empty URL counts as still on its way, so the engine stays in this state and a start-up
    // game keeps running until a main pack is named.
    const float status = mainPackURL.IsEmpty() ? 0.0f : GetPackStatus(mainPackURL, mainPackOrigin);
    // A main pack that cannot be fetched ends the run as one that cannot be played does.
    if (status == kPackStatusFailed) {
        FailDownload(mainPackURL);
        RequestQuit();
        return 0;
    }
    if (status != 1.0f)
        return StepRunning();
    // The previous game is kept until the new pack is ready, then goes in this order: stopped,
    // detached from the game manager, released. Detaching first keeps the manager from holding a
    // pointer to a game already given up.
    if (game != nullptr) {
        if (game->IsRunning() || game->IsPaused())
            game->Stop();
        gameManager->SetGame(nullptr, String());
        game->Release();
        game = nullptr;
    }
    if (!LoadPack(mainPackURL)) {
        RequestQuit();
        OnGameQuit(game, this);
        return 0;
    }
    if (!configuration.IsEmpty()) {
        // Inline text fills the environment at once, while a URI may be answered on a later tick,
        // which StepApplyingEnvironment waits for.
        if (configuration.StartsWith("<Env>")) {
            gameManager->CreateFromString(configuration.GetBuffer());
        } else if (!gameManager->LoadNetworkEnvironment(configuration, mainPackOrigin)) {
            // Nothing will ever fill the environment: the pack plays without it rather than
            // waiting for it for ever.
            Log::WarningF(kLogPacks, "Configuration '%s' could not be loaded: the game plays without it",
                          configuration.GetBuffer());
            configuration.Empty();
        }
    }
    state = kStateApplyingEnvironment;
    return StepApplyingEnvironment();
}

u32 ClientEngine::StepApplyingEnvironment()
{
    if (configuration.IsEmpty()) {
        state = kStateMainGameRunning;
        return StepRunning();
    }
    // An empty manager here means the requested environment has not arrived. Returning 1 without
    // going through StepRunning keeps the kernel from being updated, so the game does not advance
    // before its configuration is in.
    if (gameManager->IsEmpty()) {
        // A configuration URL whose request failed will never fill it: the pack plays without.
        if (!gameManager->TakeNetworkEnvironmentFailed())
            return 1;
        Log::WarningF(kLogPacks, "Configuration '%s' could not be loaded: the game plays without it",
                      configuration.GetBuffer());
        configuration.Empty();
        state = kStateMainGameRunning;
        return StepRunning();
    }
    gameManager->Update();
    // Once the update has emptied the manager the state changes, and the game gets its first
    // running step on the next tick. If entries remain, the same step repeats.
    if (gameManager->IsEmpty()) {
        configuration.Empty();
        state = kStateMainGameRunning;
    }
    return 1;
}

// The quit flags are tested again after each stage, so a quit raised by one stage stops the later
// ones. A quit raised inside the kernel update is looked at only after the flush, so that the
// frame's saves are still written.
u32 ClientEngine::StepRunning()
{
    if (game == nullptr)
        return 0;
    gameManager->Update();
    if (quit || gameStopped)
        return 0;
    if (game->IsRunning() || game->IsPaused())
        kernel->Update();
    // What the frame asked to save is on disk by its end; what its loads read is let go.
    gameManager->FlushEnvironmentSaves();
    gameManager->ForgetReadEnvironment();
    // Only the main game ends the run by stopping. A start-up game that stops leaves the engine in
    // its state, able to go on to a main pack.
    if (state == kStateMainGameRunning)
        gameStopped = !game->IsRunning() && !game->IsPaused() ? 1 : 0;
    if (quit || gameStopped)
        return 0;
    if (mode == 2 || mode == 3)
        ReadBackOptions();
    if (quit || gameStopped)
        return 0;
    return CountFailedRender();
}

u32 ClientEngine::CountFailedRender()
{
    if (kernel->HasRenderFailed())
        ++failedRenderFrames;
    // With a limit of 4, three failed frames are let pass and the fourth ends the run.
    if (failedRenderFrames < kFailedRenderLimit)
        return 1;
    u32 level = options != nullptr ? options->GetEffectiveRenderLevel() : 0;
    // Level 2 is written as 1 and level 1 as 0. At level 0, or without options, there is nothing
    // lower to fall back to, so the file is left alone and the run just ends.
    if (level >= 1 && !failsafeWritten) {
        ConfigFile file;
        file.Open(true, String());
        file.SetInteger("RenderLevel", static_cast<i32>(level - 1));
        file.SetInteger("ForcedFailsafe", 1);
        file.Save();
        failsafeWritten = 1;
    }
    OnGameQuit(game, this);
    return 0;
}

// The settings screen ---------------------------------------------------------------------------

void ClientEngine::PublishOptions()
{
    GamePlayer* user = FindCurrentUser(game);
    if (user == nullptr)
        return;
    PublishString(*user, "K7ZOption.OS", System::GetOSVersionString());
    PublishString(*user, "K7ZOption.Language", "US");
    PublishString(*user, "K7ZOption.Mode", mode == 3 ? "about" : "options");
    GFXDevice* device = kernel->GetGFXDevice();
    if (device != nullptr)
        PublishString(*user, "K7ZOption.Video", System::GetDisplayAdapterName());
    PublishString(*user, "K7ZOption.Engine", kEngineVersion);
    String memory;
    memory.Format("%u Mo", MemoryMegabytes());
    PublishString(*user, "K7ZOption.Memory", memory.GetBuffer());
    String processor(System::GetDeviceModel());
    processor.TrimLeft(" \t").TrimRight(" \t");
    PublishString(*user, "K7ZOption.Processor", processor.GetBuffer());
    // Without options the screen still gets the system facts above, but no settings.
    if (options == nullptr)
        return;
    PublishBoolean(*user, "K7ZOption.FailSafeForced", options->IsForcedFailsafe());
    PublishNumber(*user, "K7ZOption.AALevel", options->GetAALevel());
    PublishNumber(*user, "K7ZOption.PostRELevel", options->GetPostRELevel());
    PublishNumber(*user, "K7ZOption.ShadowLevel", options->GetShadowLevel());
    PublishNumber(*user, "K7ZOption.ReflectLevel", options->GetReflectLevel());
    PublishNumber(*user, "K7ZOption.RenderType", options->GetEffectiveRenderLevel());
    PublishNumber(*user, "K7ZOption.FullWidth", options->GetEffectiveWidth());
    PublishNumber(*user, "K7ZOption.FullHeight", options->GetEffectiveHeight());
    const auto& modes = options->GetDisplayModes();
    // Each display mode gets a numbered variable counted from 0, so a first mode of 1920 by 1080
    // becomes Res0 with the text 1920x1080.
    for (u32 i = 0; i < modes.GetCount(); ++i) {
        String name;
        String size;
        name.Format("K7ZOption.Res%i", static_cast<int>(i));
        size.Format("%ix%i", modes[i].width, modes[i].height);
        PublishString(*user, name.GetBuffer(), size.GetBuffer());
    }
    PublishNumber(*user, "K7ZOption.SoundLevel", options->GetSoundLevel());
    PublishNumber(*user, "K7ZOption.MusicLevel", options->GetMusicLevel());
    PublishBoolean(*user, "K7ZOption.EmptyCacheOnQuit", options->GetEmptyCacheOnQuit());
    // Both message switches start as false, so ReadBackOptions reacts only after the screen has
    // set one.
    PublishBoolean(*user, "K7ZOption.Message_QuitOnOK", false);
    PublishBoolean(*user, "K7ZOption.Message_ClearCacheNow", false);
}

void ClientEngine::ReadBackOptions()
{
    GamePlayer* user = FindCurrentUser(game);
    if (user == nullptr || options == nullptr)
        return;
    bool flag = false;
    if (ReadBoolean(*user, "K7ZOption.Message_ClearCacheNow", flag) && flag) {
        // The cache arrives with the network layer: there is nothing to purge yet.
        PublishBoolean(*user, "K7ZOption.Message_ClearCacheNow", false);
    }
    // Edited values stay in the variables until this switch is true; before that, no option
    // changes.
    if (!ReadBoolean(*user, "K7ZOption.Message_QuitOnOK", flag) || !flag)
        return;
    // Cleared before the values are taken, so one confirmation is not handled again on the next
    // frame.
    PublishBoolean(*user, "K7ZOption.Message_QuitOnOK", false);
    u32 value = 0;
    // Each setter runs only after a successful read, so a variable that is missing or not a number
    // keeps its option as it was.
    if (ReadNumber(*user, "K7ZOption.FullWidth", value))
        options->SetResWidth(static_cast<u16>(value));
    if (ReadNumber(*user, "K7ZOption.FullHeight", value))
        options->SetResHeight(static_cast<u16>(value));
    if (ReadNumber(*user, "K7ZOption.RenderType", value))
        options->SetRenderLevel(value);
    if (ReadNumber(*user, "K7ZOption.AALevel", value))
        options->SetAALevel(value);
    if (ReadNumber(*user, "K7ZOption.ShadowLevel", value))
        options->SetShadowLevel(value);
    if (ReadNumber(*user, "K7ZOption.PostRELevel", value))
        options->SetPostRELevel(value);
    if (ReadNumber(*user, "K7ZOption.ReflectLevel", value))
        options->SetReflectLevel(value);
    if (ReadNumber(*user, "K7ZOption.MusicLevel", value))
        options->SetMusicLevel(value);
    if (ReadNumber(*user, "K7ZOption.SoundLevel", value))
        options->SetSoundLevel(value);
    if (ReadBoolean(*user, "K7ZOption.EmptyCacheOnQuit", flag))
        options->SetEmptyCacheOnQuit(flag);
    // The forced save writes even when the configuration holds no entries yet, which an unforced
    // one would refuse.
    options->Save(String(), true);
}

} // namespace Corvane::ClientCore
