/*
 * Script natives that drive a scene's background music through its SceneSoundManager. Apart from
 * GetSpectrumLevel, they turn the scene handle in argument 1 into that manager and then forward
 * the remaining arguments. Starting, replacing and stopping music share one path, PlayMusic, which
 * takes either an index or an SNDMusic resource together with a fade time; the index kNoMusic
 * fades the current music out. A handle that yields no manager makes setters do nothing and
 * queries push 0 or false.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/DeviceScriptArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(music, CORVANE_SCRIPT_PACKAGE_MUSIC)

// The sound manager of the scene the first argument names; null for any other handle.
SceneSoundManager* FindManager(const ScriptFrame& frame)
{
    // Handles are resolved against the current runtime, so a call made while none is current finds
    // nothing. A missing runtime, a bad handle and a scene without a sound manager all end as
    // null, which leaves callers a single test.
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (runtime == nullptr)
        return nullptr;
    auto* scene = static_cast<Scene*>(ScriptHandles::ResolvePointer(frame, 1, *runtime, AIRuntime::kHandleScene));
    return scene != nullptr ? scene->GetSoundManager() : nullptr;
}

// The index that names no music: the current music fades out.
constexpr i32 kNoMusic = -1;

// A music index truncated to unsigned; one past every index the manager keeps names no music.
i32 ToManagerIndex(u32 index) { return index > 0x7FFFFFFFu ? kNoMusic : static_cast<i32>(index); }

} // namespace

AIScriptAPI_Music::AIScriptAPI_Music() : ScriptTablePackage("music", musicRows) {}

AIScriptAPI_Music& AIScriptAPI_Music::GetInstance()
{
    static AIScriptAPI_Music package;
    return package;
}

int AIScriptAPI_Music::Play(ScriptFrame& frame)
{
    SceneSoundManager* manager = FindManager(frame);
    if (manager == nullptr)
        return 0;
    // The initial progress counts only when exactly four arguments are given.
    const f32 progress = frame.GetArgumentCount() == 4 ? frame.ReadNumber(4) : 0.0f;
    // An index above 0x7FFFFFFF would turn negative in the signed parameter, so it becomes
    // kNoMusic, and the call then fades the music out as Stop does. With a fifth argument the
    // fourth is ignored and the progress is 0.
    manager->PlayMusic(ToManagerIndex(frame.ReadIndex(2)), frame.ReadNumber(3), progress);
    return 0;
}

int AIScriptAPI_Music::Pause(ScriptFrame& frame)
{
    if (SceneSoundManager* manager = FindManager(frame))
        manager->PauseMusic(true);
    return 0;
}

int AIScriptAPI_Music::Resume(ScriptFrame& frame)
{
    if (SceneSoundManager* manager = FindManager(frame))
        manager->PauseMusic(false);
    return 0;
}

int AIScriptAPI_Music::Stop(ScriptFrame& frame)
{
    if (SceneSoundManager* manager = FindManager(frame))
        manager->PlayMusic(kNoMusic, frame.ReadNumber(2), 0.0f);
    return 0;
}

int AIScriptAPI_Music::SetVolume(ScriptFrame& frame)
{
    if (SceneSoundManager* manager = FindManager(frame))
        manager->SetVolume(frame.ReadNumber(2), frame.ReadNumber(3));
    return 0;
}

int AIScriptAPI_Music::GetPlaybackProgress(ScriptFrame& frame)
{
    const SceneSoundManager* manager = FindManager(frame);
    frame.PushNumber(manager != nullptr ? manager->GetPlaybackProgress() : 0.0f);
    return 1;
}

// Plays a music by resource name instead of by scene index. The boolean tells the script whether
// the request reached the manager.
int AIScriptAPI_Music::PlayAdditional(ScriptFrame& frame)
{
    SceneSoundManager* manager = FindManager(frame);
    if (manager == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const String name = frame.ReadText(2);
    const f32 fadeTime = frame.ReadNumber(3);
    // An empty name is a request for silence, not a failure: it takes the same path as Stop and
    // answers true.
    if (name.IsEmpty()) {
        manager->PlayMusic(kNoMusic, fadeTime, 0.0f);
        frame.PushBoolean(true);
        return 1;
    }
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    auto* music = factory != nullptr
                      ? static_cast<SNDMusic*>(factory->GetResource(ResourceType::Music, name, String(), false))
                      : nullptr;
    // A name that gives no resource returns before PlayMusic, so the music already playing carries
    // on.
    if (music == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    manager->PlayMusic(music, fadeTime, 0.0f);
    // Gives back the reference obtained from GetResource. It has to follow PlayMusic, since
    // releasing first could destroy the music before the manager receives it.
    music->Release();
    frame.PushBoolean(true);
    return 1;
}

// The analyser of scene music does nothing: the microphone has the only one.
int AIScriptAPI_Music::EnableSpectrumAnalyzer(ScriptFrame& frame)
{
    if (SceneSoundManager* manager = FindManager(frame))
        manager->EnableSpectrumAnalyzer(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_Music::GetSpectrumLevel(ScriptFrame& frame)
{
    // No argument is read, so even a bad scene handle gets a number and not nil.
    frame.PushNumber(0.0f);
    return 1;
}

} // namespace Corvane::EngineCore
