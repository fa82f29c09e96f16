/*
 * Script natives that pass microphone and voice diffusion requests on to the sound device and to
 * the current game's main user. A native looks its target up again through the kernel, reads its
 * arguments from the ScriptFrame, makes the call, pushes any answer and returns how many values it
 * pushed. Capture, spectrum and recording go to the SNDDevice, while the diffusion list belongs to
 * the GamePlayer. When the target is absent, setters do nothing and queries push false, 0 or nil.
 * The spectrum analyser has to be enabled before levels can be read.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/DeviceScriptArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Corvane::EngineCore {

namespace {

// The constructor's microphoneRows comes from this expansion, so the package name given here and
// that identifier have to change together.
CORVANE_SCRIPT_PACKAGE_TABLES(microphone, CORVANE_SCRIPT_PACKAGE_MICROPHONE)

SNDDevice* Device() { return Kernel::GetInstance()->GetSNDDevice(); }

// Found again on every call: users come and go between calls.
GamePlayer* MainUser()
{
    // Without a running game there is no main user, so the diffusion list natives get null here
    // and fall back to their empty answers. The kernel itself is not tested: it must exist before
    // a script calls in.
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetMainUser() : nullptr;
}

} // namespace

AIScriptAPI_Microphone::AIScriptAPI_Microphone() : ScriptTablePackage("microphone", microphoneRows) {}

AIScriptAPI_Microphone& AIScriptAPI_Microphone::GetInstance()
{
    // Built on the first call and shared by later ones, so the package needs no place in the
    // start-up order.
    static AIScriptAPI_Microphone package;
    return package;
}

u32 AIScriptAPI_Microphone::SnapSpectrumWidth(u32 width)
{
    // Zero has to be caught first: 0 & (0 - 1) is 0, so the power-of-two test below would let it
    // through unchanged.
    if (width == 0)
        return 2;
    if ((width & (width - 1)) == 0)
        return width;
    // This also keeps the loop finite: above such a width the shift would wrap to 0, and 0 <=
    // width would hold forever.
    if (width > 0x80000000u) // no power of two above it fits: the one below is the nearest
        return 0x80000000u;
    u32 above = 2;
    while (above <= width)
        above <<= 1;
    // The loop stops at the first power above the width, so half of it is the power below. For
    // 1000 these are 1024 and 512, at distances 24 and 488, giving 1024. For 6 they are 8 and 4,
    // both at distance 2, and the strict comparison picks 4.
    const u32 below = above / 2;
    return above - width < width - below ? above : below;
}

int AIScriptAPI_Microphone::SetRate(ScriptFrame& frame)
{
    if (SNDDevice* device = Device(); device != nullptr)
        device->SetCaptureRate(frame.ReadIndex(1));
    return 0;
}

int AIScriptAPI_Microphone::Enable(ScriptFrame& frame)
{
    SNDDevice* device = Device();
    frame.PushBoolean(device != nullptr && device->EnableCapture(frame.ReadBoolean(1)));
    return 1;
}

int AIScriptAPI_Microphone::GetActivityLevel(ScriptFrame& frame)
{
    const SNDDevice* device = Device();
    frame.PushNumber(device != nullptr ? device->GetActivityLevel() : 0.0f);
    return 1;
}

int AIScriptAPI_Microphone::EnableSpectrumAnalyzer(ScriptFrame& frame)
{
    SNDDevice* device = Device();
    frame.PushBoolean(device != nullptr && device->EnableSpectrumAnalyzer(frame.ReadBoolean(1)));
    return 1;
}

// The device gets the snapped width, so a script that asks for 1000 sets 1024 and should read the
// width back before sizing anything by it.
int AIScriptAPI_Microphone::SetSpectrumWidth(ScriptFrame& frame)
{
    if (SNDDevice* device = Device(); device != nullptr)
        device->SetSpectrumWidth(SnapSpectrumWidth(frame.ReadIndex(1)));
    return 0;
}

int AIScriptAPI_Microphone::GetSpectrumWidth(ScriptFrame& frame)
{
    const SNDDevice* device = Device();
    frame.PushNumber(device != nullptr ? static_cast<f32>(device->GetSpectrumWidth()) : 0.0f);
    return 1;
}

// The levels are appended after what the table holds; a handle that names no table writes
// nothing and answers false.
int AIScriptAPI_Microphone::GetSpectrumLevels(ScriptFrame& frame)
{
    const SNDDevice* device = Device();
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    auto* table = runtime != nullptr ? static_cast<AIVariable::Table*>(ScriptHandles::ResolvePointer(
                                           frame, 1, *runtime, AIRuntime::kHandleTable))
                                     : nullptr;
    // False also means no device or an analyser that is off. Testing all three before the loop
    // means a refused call leaves the table untouched.
    if (device == nullptr || !device->IsSpectrumAnalyzerEnabled() || table == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const u32 width = device->GetSpectrumWidth();
    for (u32 band = 0; band < width; ++band) {
        // A band whose entry cannot be added is skipped and the loop goes on, so the final true
        // does not promise one entry per band. As entries are appended, a second call with a width
        // of 64 takes a table from 64 entries to 128 unless the script empties it in between.
        const u32 index = table->AddEmpty(1, true);
        if (index != kInvalidIndex)
            (*table)[index].SetNumberValue(device->GetSpectrumLevel(band));
    }
    table->CountSpare();
    frame.PushBoolean(true);
    return 1;
}

int AIScriptAPI_Microphone::SetRecordingQuality(ScriptFrame& frame)
{
    if (SNDDevice* device = Device(); device != nullptr)
        device->SetRecordingQuality(frame.ReadNumber(1));
    return 0;
}

// The device keeps the name to one path component: it becomes a file of the cache.
int AIScriptAPI_Microphone::StartRecordingAsMusic(ScriptFrame& frame)
{
    SNDDevice* device = Device();
    frame.PushBoolean(device != nullptr && device->StartRecordingAsMusic(frame.ReadText(1)));
    return 1;
}

int AIScriptAPI_Microphone::StopRecording(ScriptFrame& /*frame*/)
{
    if (SNDDevice* device = Device(); device != nullptr)
        device->StopRecording();
    return 0;
}

int AIScriptAPI_Microphone::StartDiffusion(ScriptFrame& frame)
{
    SNDDevice* device = Device();
    frame.PushBoolean(device != nullptr && device->StartDiffusion());
    return 1;
}

int AIScriptAPI_Microphone::StopDiffusion(ScriptFrame& /*frame*/)
{
    if (SNDDevice* device = Device(); device != nullptr)
        device->StopRecording();
    return 0;
}

// False covers a missing game or main user as well as a refusal by the GamePlayer.
int AIScriptAPI_Microphone::AddUserToDiffusionList(ScriptFrame& frame)
{
    GamePlayer* user = MainUser();
    frame.PushBoolean(user != nullptr && user->AddUserToDiffusionList(frame.ReadIndex(1)));
    return 1;
}

int AIScriptAPI_Microphone::RemoveUserFromDiffusionList(ScriptFrame& frame)
{
    if (GamePlayer* user = MainUser())
        user->RemoveUserFromDiffusionList(frame.ReadIndex(1));
    return 0;
}

int AIScriptAPI_Microphone::IsUserInDiffusionList(ScriptFrame& frame)
{
    const GamePlayer* user = MainUser();
    frame.PushBoolean(user != nullptr && user->IsUserInDiffusionList(frame.ReadIndex(1)));
    return 1;
}

int AIScriptAPI_Microphone::EmptyDiffusionList(ScriptFrame& /*frame*/)
{
    if (GamePlayer* user = MainUser())
        user->EmptyDiffusionList();
    return 0;
}

int AIScriptAPI_Microphone::GetDiffusionListUserCount(ScriptFrame& frame)
{
    const GamePlayer* user = MainUser();
    frame.PushNumber(user != nullptr ? static_cast<f32>(user->GetDiffusionList().GetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Microphone::GetDiffusionListUserIDAt(ScriptFrame& frame)
{
    const GamePlayer* user = MainUser();
    const u32 index = frame.ReadIndex(1);
    // The user is tested before its list is touched, and an index equal to the count is already
    // out: with 3 users, 0 to 2 give an ID and 3 gives nil. An empty list gives nil for any index.
    if (user == nullptr || index >= user->GetDiffusionList().GetCount())
        frame.PushNil();
    else
        frame.PushNumber(static_cast<f32>(user->GetDiffusionList()[index]));
    return 1;
}

} // namespace Corvane::EngineCore
