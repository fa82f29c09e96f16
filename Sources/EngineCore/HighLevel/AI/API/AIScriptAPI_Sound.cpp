/*
 * Each script call here resolves its first argument to an object's sound controller through
 * FindController, then forwards the remaining arguments to that controller or reads a value back
 * from it. The returned int is the number of values pushed on the frame, so actions return 0 and
 * queries push one value and return 1. Without a controller, actions do nothing and queries push a
 * fallback, so the script still gets its result. GetSpatializationGain also needs the current
 * game, because it measures the distance to the object the game hears from.
 */
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/DeviceScriptArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Maths/Transform.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// The row table named soundRows, which the constructor below hands to its base class, comes from
// this macro, so it has to stand ahead of the constructor.
CORVANE_SCRIPT_PACKAGE_TABLES(sound, CORVANE_SCRIPT_PACKAGE_SOUND)

// The sound controller of the object the first argument names; null for a handle that is no
// object and for an object without one.
SoundController* FindController(const ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    if (object == nullptr)
        return nullptr;
    // The cast is unchecked and relies on the sound slot holding nothing but a SoundController. An
    // empty slot stays null through the cast, which is what callers test for.
    return static_cast<SoundController*>(object->GetController(ObjectControllerType::kIndexSound));
}

// The sound index: truncated, negative numbers giving sound 0.
u32 ReadSoundIndex(const ScriptFrame& frame) { return frame.ReadIndex(2); }

// The object the game hears from: its listener object, else the main user's view camera.
const Object* FindListener(const Game& game)
{
    // An explicit listener object wins even when the main user has a camera. With neither a
    // listener nor a user the result is null, so callers must check it.
    if (const Object* listener = game.GetAudioListenerObject(); listener != nullptr)
        return listener;
    const GamePlayer* user = game.GetMainUser();
    return user != nullptr ? user->GetViewCamera() : nullptr;
}

} // namespace

AIScriptAPI_Sound::AIScriptAPI_Sound() : ScriptTablePackage("sound", soundRows) {}

AIScriptAPI_Sound& AIScriptAPI_Sound::GetInstance()
{
    // Built on the first call and shared by all later ones; the language runs this initialization
    // once even if threads race to it.
    static AIScriptAPI_Sound package;
    return package;
}

// The script's argument order differs from the controller's: the boolean is argument 4 but is
// passed second, ahead of the numbers from arguments 3 and 5. Reordering either side alone would
// swap their meanings.
int AIScriptAPI_Sound::Play(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->PlaySound(ReadSoundIndex(frame), frame.ReadBoolean(4), frame.ReadNumber(3), frame.ReadNumber(5));
    return 0;
}

int AIScriptAPI_Sound::Pause(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->PauseSound(ReadSoundIndex(frame));
    return 0;
}

int AIScriptAPI_Sound::Resume(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->ResumeSound(ReadSoundIndex(frame));
    return 0;
}

int AIScriptAPI_Sound::Stop(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->StopSound(ReadSoundIndex(frame));
    return 0;
}

// The number is handed on as the script gave it; no range is applied here.
int AIScriptAPI_Sound::SetVolume(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->SetSoundVolume(ReadSoundIndex(frame), frame.ReadNumber(3));
    return 0;
}

int AIScriptAPI_Sound::SetPitch(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->SetSoundPitch(ReadSoundIndex(frame), frame.ReadNumber(3));
    return 0;
}

int AIScriptAPI_Sound::IsPlaying(ScriptFrame& frame)
{
    const SoundController* controller = FindController(frame);
    // The null test must come first, since the controller is dereferenced right after it. A false
    // answer can therefore also mean that the object has no controller.
    frame.PushBoolean(controller != nullptr && controller->IsSoundPlaying(ReadSoundIndex(frame)));
    return 1;
}

int AIScriptAPI_Sound::IsPaused(ScriptFrame& frame)
{
    const SoundController* controller = FindController(frame);
    frame.PushBoolean(controller != nullptr && controller->IsSoundPaused(ReadSoundIndex(frame)));
    return 1;
}

int AIScriptAPI_Sound::GetPlaybackProgress(ScriptFrame& frame)
{
    const SoundController* controller = FindController(frame);
    // A script can't tell a missing controller from a sound at progress 0, as both give 0.
    frame.PushNumber(controller != nullptr ? controller->GetSoundPlaybackProgress(ReadSoundIndex(frame)) : 0.0f);
    return 1;
}

int AIScriptAPI_Sound::SetPlaybackProgress(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->SetSoundPlaybackProgress(ReadSoundIndex(frame), frame.ReadNumber(3));
    return 0;
}

int AIScriptAPI_Sound::GetName(ScriptFrame& frame)
{
    const SoundController* controller = FindController(frame);
    const SoundBank* bank = controller != nullptr ? controller->GetSoundBank() : nullptr;
    // Each lookup passes null along, so a missing controller, bank or sound all end in the one
    // test below and give an empty string rather than nil.
    const SNDSound* sound = bank != nullptr ? bank->GetSound(ReadSoundIndex(frame)) : nullptr;
    if (sound == nullptr)
        frame.PushString("", 0);
    else
        DeviceScriptArguments::PushText(frame, sound->GetName());
    return 1;
}

// The boolean is argument 2, where other calls have the sound index: this setting belongs to the
// whole controller, not to one sound.
int AIScriptAPI_Sound::EnableSpatialization(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->EnableSpatialization(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_Sound::IsSpatializationEnabled(ScriptFrame& frame)
{
    const SoundController* controller = FindController(frame);
    frame.PushBoolean(controller != nullptr && (controller->GetFlags() & SoundController::kFlagSpatialization) != 0);
    return 1;
}

int AIScriptAPI_Sound::SetSpatializationRolloffFactor(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->SetSpatializationRolloffFactor(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_Sound::GetSpatializationRolloffFactor(ScriptFrame& frame)
{
    const SoundController* controller = FindController(frame);
    // Here 0 stands for no controller, whereas the gain query falls back to 1.
    frame.PushNumber(controller != nullptr ? controller->GetRolloffFactor() : 0.0f);
    return 1;
}

int AIScriptAPI_Sound::SetSpatializationReferenceDistance(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->SetSpatializationReferenceDistance(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_Sound::GetSpatializationReferenceDistance(ScriptFrame& frame)
{
    const SoundController* controller = FindController(frame);
    frame.PushNumber(controller != nullptr ? controller->GetReferenceDistance() : 0.0f);
    return 1;
}

// Computes the gain on request from the current positions, and answers 1, meaning no attenuation,
// whenever distance has no bearing on the sound.
int AIScriptAPI_Sound::GetSpatializationGain(ScriptFrame& frame)
{
    const SoundController* controller = FindController(frame);
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    const Object* listener = game != nullptr ? FindListener(*game) : nullptr;
    // The controller test has to precede the flag and owner reads. The listener is already null
    // when there is no current game.
    if (controller == nullptr || (controller->GetFlags() & SoundController::kFlagSpatialization) == 0 ||
        listener == nullptr || controller->GetOwner() == nullptr) {
        frame.PushNumber(1.0f);
        return 1;
    }
    // Both positions are global, so objects under different parents are still compared in the same
    // space.
    const Vector3 from = controller->GetOwner()->GetTransform().GetGlobalTranslation();
    const Vector3 to = listener->GetTransform().GetGlobalTranslation();
    const f32 dx = from.x - to.x, dy = from.y - to.y, dz = from.z - to.z;
    const f32 distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // For an offset of (3, 0, 4) the distance is 5 and the device formula is used. At 1e-6 or less
    // the two points count as coinciding and the formula is skipped in favour of full gain.
    frame.PushNumber(distance > 1e-6f ? SNDDevice::ComputeDistanceAttenuation(distance, controller->GetRolloffFactor(),
                                                                                controller->GetReferenceDistance())
                                      : 1.0f);
    return 1;
}

int AIScriptAPI_Sound::EnableDopplerEffect(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->EnableDopplerEffect(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_Sound::IsDopplerEffectEnabled(ScriptFrame& frame)
{
    const SoundController* controller = FindController(frame);
    // Tests the Doppler bit alone, so the answer doesn't depend on whether spatialization is on.
    frame.PushBoolean(controller != nullptr && (controller->GetFlags() & SoundController::kFlagDoppler) != 0);
    return 1;
}

// Short form of Play that reads only the object and the sound index. It equals Play with 1.0 as
// argument 3, false as argument 4 and 1.0 as argument 5.
int AIScriptAPI_Sound::PlaySound(ScriptFrame& frame)
{
    if (SoundController* controller = FindController(frame))
        controller->PlaySound(ReadSoundIndex(frame), false, 1.0f, 1.0f);
    return 0;
}

} // namespace Corvane::EngineCore
