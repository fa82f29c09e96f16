/*
 * Lets scripts drive the input device: joypads, multi-touch and the virtual mouse. Most functions
 * build a UserInput from argument 1, test it, read their further arguments from position 2 on and
 * call the device in the context it holds. The returned int is the number of results pushed, and
 * functions that answer push one even without a device, so a script receives a value on every
 * path. The device scan and the event binding take no user from the script: one goes straight to
 * the kernel's device, the other to the main user's HUD tree.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/DeviceScriptArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(input, CORVANE_SCRIPT_PACKAGE_INPUT)

// The input device and the context of the user the first argument names; a handle that is no
// user, or a remote user, gives no device: input belongs to the users playing here.
struct UserInput {
    // Null is the one failure state: no runtime, no such user, a remote user and a kernel without
    // a device all end here, so callers need a single test.
    INPDevice* device = nullptr;
    u32 context = 0;

    explicit UserInput(const ScriptFrame& frame)
    {
        AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
        if (runtime == nullptr)
            return;
        // The cast is unchecked and relies on asking for kHandleUser; another kind here would make
        // it wrong.
        auto* user = static_cast<GamePlayer*>(ScriptHandles::ResolvePointer(frame, 1, *runtime, AIRuntime::kHandleUser));
        if (user == nullptr || !user->IsLocal())
            return;
        // One input context serves every local user.
        context = 0;
        device = Kernel::GetInstance()->GetINPDevice();
    }
    explicit operator bool() const { return device != nullptr; }
};

// A joypad number as the device takes it: a negative number becomes a large index, so no joypad.
u32 ReadJoypad(const ScriptFrame& frame, u32 position)
{
    // -1 becomes 4294967295, which fails a test such as joypad < kMaxJoypads without a separate
    // check for negatives.
    return static_cast<u32>(DeviceScriptArguments::ReadSigned(frame, position));
}

} // namespace

AIScriptAPI_Input::AIScriptAPI_Input() : ScriptTablePackage("input", inputRows) {}

AIScriptAPI_Input& AIScriptAPI_Input::GetInstance()
{
    static AIScriptAPI_Input package;
    return package;
}

int AIScriptAPI_Input::SetJoypadVibrationsMagnitude(ScriptFrame& frame)
{
    const UserInput input(frame);
    if (!input)
        return 0;
    const u32 joypad = ReadJoypad(frame, 2);
    f32 magnitude = frame.ReadNumber(3);
    // The device is handed a value from -1 to 1: 1.7 becomes 1 and -3 becomes -1.
    magnitude = magnitude > 1.0f ? 1.0f : (magnitude < -1.0f ? -1.0f : magnitude);
    if (joypad < INPDevice::kMaxJoypads)
        input.device->SetJoypadVibrationMagnitude(input.context, joypad, magnitude);
    return 0;
}

int AIScriptAPI_Input::GetJoypadType(ScriptFrame& frame)
{
    const UserInput input(frame);
    // Without a device the script gets 0, and argument 2 is not read.
    frame.PushNumber(input ? static_cast<f32>(input.device->GetJoypadType(input.context, ReadJoypad(frame, 2))) : 0.0f);
    return 1;
}

int AIScriptAPI_Input::IsJoypadExtensionAttached(ScriptFrame& frame)
{
    const UserInput input(frame);
    // The && must test input first, since the right side dereferences the device.
    frame.PushBoolean(input && input.device->IsJoypadExtensionAttached(input.context, ReadJoypad(frame, 2)));
    return 1;
}

int AIScriptAPI_Input::GetJoypadBatteryLevel(ScriptFrame& frame)
{
    const UserInput input(frame);
    frame.PushNumber(input ? input.device->GetJoypadBatteryLevel(input.context, ReadJoypad(frame, 2)) : 0.0f);
    return 1;
}

int AIScriptAPI_Input::EnableJoypadMotionSensors(ScriptFrame& frame)
{
    const UserInput input(frame);
    // Reading the number needs only the frame, so it may come before the test of input; the device
    // is touched after both tests.
    const u32 joypad = ReadJoypad(frame, 2);
    if (input && joypad < INPDevice::kMaxJoypads)
        input.device->PlatformEnableJoypadMotionSensors(input.context, joypad, frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Input::EnableJoypadIRMotionSensors(ScriptFrame& frame)
{
    const UserInput input(frame);
    if (input)
        input.device->PlatformEnableJoypadIRMotionSensors(input.context, ReadJoypad(frame, 2), frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Input::EnableMultiTouch(ScriptFrame& frame)
{
    const UserInput input(frame);
    // False means the request did not go through; a switch-off that reaches the device answers
    // true, so scripts can tell the two apart.
    if (!input) {
        frame.PushBoolean(false);
        return 1;
    }
    // Enabling passes on the device's own answer. Disabling uses no answer from the device, so
    // true just says the request was handed over.
    if (frame.ReadBoolean(2)) {
        frame.PushBoolean(input.device->PlatformEnableMultiTouch(input.context));
    } else {
        input.device->PlatformDisableMultiTouch(input.context);
        frame.PushBoolean(true);
    }
    return 1;
}

int AIScriptAPI_Input::EnableVirtualMouse(ScriptFrame& frame)
{
    const UserInput input(frame);
    if (!input) {
        frame.PushBoolean(false);
        return 1;
    }
    // Same contract as EnableMultiTouch: the device's answer when switching on, true when
    // switching off.
    if (frame.ReadBoolean(2)) {
        frame.PushBoolean(input.device->EnableVirtualMouse(input.context));
    } else {
        input.device->DisableVirtualMouse(input.context);
        frame.PushBoolean(true);
    }
    return 1;
}

int AIScriptAPI_Input::SetVirtualMousePosition(ScriptFrame& frame)
{
    const UserInput input(frame);
    if (input) {
        // Arguments 2 and 3 are packed in that order; the array lives only until this block ends.
        const f32 position[2] = {frame.ReadNumber(2), frame.ReadNumber(3)};
        input.device->SetVirtualMousePosition(input.context, position);
    }
    return 0;
}

int AIScriptAPI_Input::SetVirtualMouseButtonDown(ScriptFrame& frame)
{
    const UserInput input(frame);
    // ReadJoypad serves for the button number here, so a negative button also turns into a large
    // index.
    if (input)
        input.device->SetVirtualMouseButtonDown(input.context, ReadJoypad(frame, 2), frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Input::ScanDevices(ScriptFrame& /*frame*/)
{
    // No user is resolved, so the context is written out as 0, the same one UserInput gives local
    // users.
    if (INPDevice* device = Kernel::GetInstance()->GetINPDevice(); device != nullptr)
        device->PlatformScanDevices(0);
    return 0;
}

// The user argument is not read: bindings always go to the main user's tree.
int AIScriptAPI_Input::BindEvent(ScriptFrame& frame)
{
    // Each step hands a null on to the next, so the one test of tree covers a missing game, user
    // or tree.
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    GamePlayer* user = game != nullptr ? game->GetMainUser() : nullptr;
    HUDTree* tree = user != nullptr ? user->GetHUDTree() : nullptr;
    if (tree == nullptr)
        return 0;
    const u32 eventType = frame.ReadIndex(2);
    const u32 filter = frame.ReadIndex(3);
    const u32 destination = frame.ReadIndex(4);
    // The event type keeps only its low 8 bits: 257 arrives as 1.
    tree->AddInputEventMapping(static_cast<u8>(eventType), filter, destination, frame.ReadText(5));
    return 0;
}

} // namespace Corvane::EngineCore
