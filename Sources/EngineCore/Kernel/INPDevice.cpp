/*
 * Keeps the current input state of mouse, keyboard, touches and joypads and answers the engine's
 * queries from it. Mouse and key events wait in queues until Update applies them in order, while
 * touches, joypad motion and the virtual mouse are written straight into the state. The getters
 * read that state and give rest values when a joypad index is out of range or joypads are not
 * enabled. Vibration runs the other way: a magnitude is stored first and the next Update passes it
 * to the system. One context serves all context indices, so callers with different indices share
 * everything.
 */
#include "EngineCore/Kernel/INPDevice.h"

#include "EngineCore/LowLevel/System/System.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Battery bytes are reported as a fraction of 255.
constexpr f32 kBatteryScale = 0.003921569f;

// The modulo keeps the shift below 32, where it is defined, so button 33 gives the same bit as
// button 1. The mouse masks are u8, so only buttons 0 to 7 can be recorded in them.
u32 ButtonBit(u32 button)
{
    return 1u << (button % 32);
}

// Bits are packed 32 to a word: index 70 is bit 6 of word 2. The index is not checked, so the
// array must cover it; key codes up to 255 need eight words.
bool TestBit(const u32* bits, u32 index)
{
    return (bits[index / 32] & (1u << (index % 32))) != 0;
}

void SetBit(u32* bits, u32 index, bool on)
{
    if (on)
        bits[index / 32] |= 1u << (index % 32);
    else
        bits[index / 32] &= ~(1u << (index % 32));
}

} // namespace

INPDevice::INPDevice()
{
    for (u32 joypad = 0; joypad < kMaxJoypads; ++joypad)
        ResetJoypad(0, joypad, true, true);
    // Must follow the resets: they clear vibrationSupported, which PlatformInit then sets for
    // joypad 0.
    PlatformInit();
}

INPDevice::~INPDevice()
{
    if (IsInitialized())
        PlatformShutdown();
}

// The index is ignored, so an out-of-range one does no harm here and no caller gets a separate
// state.
INPDevice::Context& INPDevice::GetContext(u32)
{
    return context;
}

const INPDevice::Context& INPDevice::GetContext(u32) const
{
    return context;
}

// The two flags work separately: clearIdentity forgets only the type, clearState returns the
// readings and vibration fields to rest. A joypad can thus keep its type while its values are
// cleared.
void INPDevice::ResetJoypad(u32 contextIndex, u32 joypad, bool clearIdentity, bool clearState)
{
    if (joypad >= kMaxJoypads)
        return;
    Joypad& pad = GetContext(contextIndex).joypads[joypad];
    if (clearIdentity)
        pad.type = kJoypadNone;
    if (!clearState)
        return;
    pad.batteryLevel = 255;
    pad.extensionAttached = 0;
    for (Vector2& stick : pad.sticks)
        stick = Vector2(0.0f, 0.0f);
    // The rest values for motion and for the infrared points below are the same ones the getters
    // return when they have no reading to give, so callers see one idle value in both cases.
    for (Vector3& sensor : pad.motionSensors)
        sensor = Vector3(0.0f, 0.0f, 1.0f);
    for (f32& button : pad.buttons)
        button = 0.0f;
    for (Vector3& point : pad.irPoints)
        point = Vector3(0.0f, 0.0f, -1.0f);
    pad.irPointer = Vector2(0.0f, 0.0f);
    pad.motionSensorsEnabled = 0;
    // Clearing this makes SetJoypadVibrationMagnitude refuse the joypad until support is set
    // again. A magnitude still waiting for Update is dropped as well.
    pad.vibrationSupported = 0;
    pad.vibrationChanged = 0;
    pad.vibrationMagnitude = 0.0f;
}

// Turns a value by quarter turns: at 90 degrees (1, 0) becomes (0, 1), at 270 it becomes (0, -1).
// The extra cases are the same angles one or two full turns away, such as 450 and -270 for 90. An
// angle not listed, 0 and 360 among them, leaves the value as it is.
Vector2 INPDevice::TurnByOrientation(i16 degrees, Vector2 value)
{
    switch (degrees) {
    case 90:
    case 450:
    case -270:
        return Vector2(-value.y, value.x);
    case 180:
    case 540:
    case -180:
        return Vector2(-value.x, -value.y);
    case 270:
    case -450:
    case -90:
        return Vector2(value.y, -value.x);
    default:
        return value;
    }
}

// Meant to run once per frame, before the getters are read. The wheel flags are cleared first, so
// a turn is reported for one frame only.
void INPDevice::Update()
{
    Context& state = context;
    state.mouseWheelUp = 0;
    state.mouseWheelDown = 0;
    PlatformUpdateVibration();
    DrainMouseEvents(state);
    // Must be cleared before the drain, which stops at a key whose bit is set. The same bits hold
    // back PopKeyboardEvent, so this also releases events waiting there.
    for (u32& word : state.keyChanged)
        word = 0;
    DrainKeyChanges(state);
}

// Key changes apply in order until a key that already changed in this frame changes again: a
// tap shorter than a frame is still seen down for one frame and up in the next.
void INPDevice::DrainKeyChanges(Context& state)
{
    while (state.keyChanges.GetCount() > 0) {
        const KeyboardEvent event = state.keyChanges.GetAt(0);
        // The event stays at the front, and all later ones wait behind it, other keys included, so
        // order is kept. With down and up queued for one key, this Update applies the down and the
        // next one the up.
        if (TestBit(state.keyChanged, event.keyCode))
            return;
        state.keyChanges.PopFront();
        // A repeat that leaves the key as it was is dropped without marking it changed, so a real
        // change behind it can still apply in this frame.
        if (TestBit(state.keyState, event.keyCode) == (event.pressed != 0))
            continue;
        SetBit(state.keyState, event.keyCode, event.pressed != 0);
        SetBit(state.keyChanged, event.keyCode, true);
    }
}

// Moves and wheel turns apply up to and including the first button change, so that a press
// and its release never fall into the same frame.
void INPDevice::DrainMouseEvents(Context& state)
{
    while (state.mouseEvents.GetCount() > 0) {
        const MouseEvent event = state.mouseEvents.GetAt(0);
        state.mouseEvents.PopFront();
        if (event.kind == kMouseMove) {
            state.mousePosition = event.position;
            continue;
        }
        if (event.kind == kMouseWheel) {
            // Only the sign of y counts, and a later turn replaces an earlier one: up then down
            // before the same Update reads as down only.
            state.mouseWheelUp = event.position.y > 0.0f ? 1 : 0;
            state.mouseWheelDown = event.position.y < 0.0f ? 1 : 0;
            continue;
        }
        if (event.kind == kMouseButtonDown)
            state.mouseButtons = static_cast<u8>(state.mouseButtons | ButtonBit(event.button));
        else if (event.kind == kMouseButtonUp)
            state.mouseButtons = static_cast<u8>(state.mouseButtons & ~ButtonBit(event.button));
        // What follows the button change stays queued. For down, up, move, three Updates are
        // needed before the move shows.
        return;
    }
}

// Takes effect at once, without a queue, so of several calls between two reads only the last is
// seen. The position is turned by the orientation set at this moment and is not turned again if
// that changes later.
void INPDevice::SetTouch(u32 contextIndex, u32 slot, u8 phase, u8 tapCount, const f32 position[2])
{
    if (slot >= kMaxTouches)
        return;
    Context& state = GetContext(contextIndex);
    Touch& touch = state.touches[slot];
    touch.phase = phase;
    touch.tapCount = tapCount;
    touch.position = TurnByOrientation(state.orientation, Vector2(position[0], position[1]));
}

void INPDevice::PushKey(u32 contextIndex, u8 key, bool down)
{
    KeyboardEvent event;
    event.keyCode = key;
    event.pressed = down ? 1 : 0;
    GetContext(contextIndex).keyChanges.PushBack(event);
}

void INPDevice::PushMouseMove(u32 contextIndex, const f32 position[2])
{
    Context& state = GetContext(contextIndex);
    // With a full queue the move is dropped whole, and mouseOnScreen keeps its old value too.
    if (state.mouseEvents.GetCount() >= state.mouseEvents.GetCapacity())
        return;
    MouseEvent event;
    event.kind = kMouseMove;
    event.position = TurnByOrientation(state.orientation, Vector2(position[0], position[1]));
    // The visible area runs from -1 to 1 on both axes, edges included, and is tested after the
    // turn. The flag changes immediately, while the position itself waits for Update.
    bool inside = event.position.x >= -1.0f && event.position.x <= 1.0f && event.position.y >= -1.0f &&
                  event.position.y <= 1.0f;
    state.mouseOnScreen = inside ? 1 : 0;
    state.mouseEvents.PushBack(event);
}

void INPDevice::PushMouseButton(u32 contextIndex, u8 button, bool down)
{
    MouseEvent event;
    event.kind = down ? kMouseButtonDown : kMouseButtonUp;
    event.button = button;
    GetContext(contextIndex).mouseEvents.PushBack(event);
}

void INPDevice::SetJoypadMotion(u32 contextIndex, u32 joypad, u32 sensor, const f32 value[3])
{
    if (joypad >= kMaxJoypads || sensor >= kMaxMotionSensors)
        return;
    Context& state = GetContext(contextIndex);
    // Only x and y turn with the screen; z passes unchanged. The value is stored even while the
    // sensors are disabled, and GetJoypadMotion decides whether it is shown.
    Vector2 turned = TurnByOrientation(state.orientation, Vector2(value[0], value[1]));
    state.joypads[joypad].motionSensors[sensor] = Vector3(turned.x, turned.y, value[2]);
}

// Affects values that arrive from now on; moves already queued were turned when they were pushed.
void INPDevice::SetOrientation(u32 contextIndex, i16 degrees)
{
    GetContext(contextIndex).orientation = degrees;
}

bool INPDevice::EnableVirtualMouse(u32 contextIndex)
{
    GetContext(contextIndex).virtualMouseEnabled = 1;
    return true;
}

void INPDevice::DisableVirtualMouse(u32 contextIndex)
{
    GetContext(contextIndex).virtualMouseEnabled = 0;
}

// Unlike a real mouse move, this is neither queued nor turned by the orientation.
void INPDevice::SetVirtualMousePosition(u32 contextIndex, const f32 position[2])
{
    GetContext(contextIndex).virtualMousePosition = Vector2(position[0], position[1]);
}

void INPDevice::SetVirtualMouseButtonDown(u32 contextIndex, u32 button, bool down)
{
    Context& state = GetContext(contextIndex);
    if (down)
        state.virtualMouseButtons = static_cast<u8>(state.virtualMouseButtons | ButtonBit(button));
    else
        state.virtualMouseButtons = static_cast<u8>(state.virtualMouseButtons & ~ButtonBit(button));
}

// Returns false for a joypad out of range or without vibration support. Setting the same magnitude
// again raises no change flag, so it causes no second request.
bool INPDevice::SetJoypadVibrationMagnitude(u32 contextIndex, u32 joypad, f32 magnitude)
{
    if (joypad >= kMaxJoypads)
        return false;
    Joypad& pad = GetContext(contextIndex).joypads[joypad];
    if (pad.vibrationSupported == 0)
        return false;
    if (pad.vibrationMagnitude != magnitude) {
        pad.vibrationMagnitude = magnitude;
        pad.vibrationChanged = 1;
    }
    return true;
}

void INPDevice::SetMaxJoypadsAllowed(u32 contextIndex, u32 count)
{
    GetContext(contextIndex).maxJoypadsAllowed = static_cast<u8>(count < kMaxJoypads ? count : kMaxJoypads);
}

void INPDevice::SetHomeButtonMenuAllowed(u32 contextIndex, bool allowed)
{
    GetContext(contextIndex).homeButtonMenuAllowed = allowed ? 1 : 0;
}

bool INPDevice::IsMouseOnScreen(u32 contextIndex) const
{
    const Context& state = GetContext(contextIndex);
    return state.virtualMouseEnabled != 0 || state.mouseOnScreen != 0;
}

// The virtual mouse, while enabled, replaces the real one for position and buttons. Real events
// are still applied underneath, so disabling it shows the real mouse's current state, not an old
// one.
Vector2 INPDevice::GetMousePosition(u32 contextIndex) const
{
    const Context& state = GetContext(contextIndex);
    return state.virtualMouseEnabled != 0 ? state.virtualMousePosition : state.mousePosition;
}

bool INPDevice::IsMouseButtonDown(u32 contextIndex, u32 button) const
{
    const Context& state = GetContext(contextIndex);
    u8 buttons = state.virtualMouseEnabled != 0 ? state.virtualMouseButtons : state.mouseButtons;
    return (buttons & ButtonBit(button)) != 0;
}

bool INPDevice::IsMouseWheelUp(u32 contextIndex) const
{
    const Context& state = GetContext(contextIndex);
    return state.mouseWheelEnabled != 0 && state.mouseWheelUp != 0;
}

bool INPDevice::IsMouseWheelDown(u32 contextIndex) const
{
    const Context& state = GetContext(contextIndex);
    return state.mouseWheelEnabled != 0 && state.mouseWheelDown != 0;
}

// Key state is tracked even while the keyboard is disabled; the flag only hides it.
bool INPDevice::IsKeyDown(u32 contextIndex, u8 key) const
{
    const Context& state = GetContext(contextIndex);
    return state.keyboardEnabled != 0 && TestBit(state.keyState, key);
}

const INPDevice::Touch& INPDevice::GetTouch(u32 contextIndex, u32 slot) const
{
    // Stands in for a slot out of range, so the returned reference stays valid. For a real slot
    // the reference is to live data that the next SetTouch changes.
    static const Touch kNoTouch;
    return slot < kMaxTouches ? GetContext(contextIndex).touches[slot] : kNoTouch;
}

// A key changes at most once per frame: a second event for it waits for the next frame.
INPDevice::KeyboardEvent* INPDevice::PopKeyboardEvent(u32 contextIndex)
{
    // Reads keyboardEvents, a different queue from the keyChanges that Update drains, but both
    // write the same key state. Null can mean disabled, empty or waiting for the next Update, so
    // it does not prove the queue is empty.
    Context& state = GetContext(contextIndex);
    if (state.keyboardEventsEnabled == 0 || state.keyboardEvents.GetCount() == 0)
        return nullptr;
    const KeyboardEvent event = state.keyboardEvents.GetAt(0);
    if (TestBit(state.keyChanged, event.keyCode))
        return nullptr;
    SetBit(state.keyState, event.keyCode, event.pressed != 0);
    SetBit(state.keyChanged, event.keyCode, true);
    state.lastKeyboardEvent = event;
    state.keyboardEvents.PopFront();
    // Points to one shared copy, which the next successful pop overwrites; callers must take what
    // they need before that.
    return &state.lastKeyboardEvent;
}

// Common gate for the joypad getters: null when joypads are disabled or the index is out of range.
// It does not check the type, so a joypad of type kJoypadNone is still returned.
const INPDevice::Joypad* INPDevice::FindEnabledJoypad(u32 contextIndex, u32 joypad) const
{
    const Context& state = GetContext(contextIndex);
    if (state.joypadsEnabled == 0 || joypad >= kMaxJoypads)
        return nullptr;
    return &state.joypads[joypad];
}

u8 INPDevice::GetJoypadType(u32 contextIndex, u32 joypad) const
{
    const Joypad* pad = FindEnabledJoypad(contextIndex, joypad);
    return pad != nullptr ? pad->type : static_cast<u8>(kJoypadNone);
}

f32 INPDevice::GetJoypadBatteryLevel(u32 contextIndex, u32 joypad) const
{
    const Joypad* pad = FindEnabledJoypad(contextIndex, joypad);
    // A reset leaves the battery byte at 255, so without the type check an absent joypad would
    // report a full battery.
    if (pad == nullptr || pad->type == kJoypadNone)
        return 0.0f;
    return static_cast<f32>(pad->batteryLevel) * kBatteryScale;
}

bool INPDevice::IsJoypadExtensionAttached(u32 contextIndex, u32 joypad) const
{
    const Joypad* pad = FindEnabledJoypad(contextIndex, joypad);
    return pad != nullptr && pad->extensionAttached != 0;
}

Vector2 INPDevice::GetJoypadStick(u32 contextIndex, u32 joypad, u32 stick) const
{
    const Joypad* pad = FindEnabledJoypad(contextIndex, joypad);
    if (pad == nullptr || stick >= kMaxSticks)
        return Vector2(0.0f, 0.0f);
    return pad->sticks[stick];
}

Vector3 INPDevice::GetJoypadMotion(u32 contextIndex, u32 joypad, u32 sensor) const
{
    const Joypad* pad = FindEnabledJoypad(contextIndex, joypad);
    if (pad == nullptr || sensor >= kMaxMotionSensors || pad->motionSensorsEnabled == 0)
        return Vector3(0.0f, 0.0f, 1.0f);
    return pad->motionSensors[sensor];
}

Vector3 INPDevice::GetJoypadIRMotion(u32 contextIndex, u32 joypad, bool second, u32 point) const
{
    const Joypad* pad = FindEnabledJoypad(contextIndex, joypad);
    // There is data for one set of points only, so asking for the second gives the rest value.
    if (pad == nullptr || second || point >= kMaxIRPoints)
        return Vector3(0.0f, 0.0f, -1.0f);
    return pad->irPoints[point];
}

Vector2 INPDevice::GetJoypadIRPointer(u32 contextIndex, u32 joypad, bool second) const
{
    const Joypad* pad = FindEnabledJoypad(contextIndex, joypad);
    if (pad == nullptr || second)
        return Vector2(0.0f, 0.0f);
    return pad->irPointer;
}

bool INPDevice::IsJoypadButtonDown(u32 contextIndex, u32 joypad, u32 button) const
{
    return GetJoypadButtonValue(contextIndex, joypad, button) > kButtonDownThreshold;
}

f32 INPDevice::GetJoypadButtonValue(u32 contextIndex, u32 joypad, u32 button) const
{
    const Joypad* pad = FindEnabledJoypad(contextIndex, joypad);
    if (pad == nullptr || button >= kMaxJoypadButtons)
        return 0.0f;
    return pad->buttons[button];
}

// Platform input layer on Linux: the shell's SDL code feeds events through the client API, so
// these hooks only keep the flags the engine reads.

bool INPDevice::PlatformInit()
{
    initialized = 1;
    context.joypads[0].vibrationSupported = 1;
    return true;
}

bool INPDevice::PlatformShutdown()
{
    return true;
}

void INPDevice::PlatformSetWindow(void*) {}

bool INPDevice::PlatformEnableKeyboard(u32 contextIndex)
{
    GetContext(contextIndex).keyboardEnabled = 1;
    return true;
}

bool INPDevice::PlatformEnableMouse(u32 contextIndex)
{
    Context& state = GetContext(contextIndex);
    state.mouseEnabled = 1;
    // Counts as on screen until the first move reports otherwise.
    state.mouseOnScreen = 1;
    return true;
}

bool INPDevice::PlatformEnableJoypads(u32 contextIndex)
{
    Context& state = GetContext(contextIndex);
    state.joypadsEnabled = 1;
    state.joypads[0].type = kJoypadPhone;
    return true;
}

bool INPDevice::PlatformEnableMultiTouch(u32 contextIndex)
{
    GetContext(contextIndex).multiTouchEnabled = 1;
    return true;
}

void INPDevice::PlatformDisableMultiTouch(u32 contextIndex)
{
    GetContext(contextIndex).multiTouchEnabled = 0;
}

void INPDevice::PlatformEnableJoypadMotionSensors(u32 contextIndex, u32 joypad, bool enabled)
{
    if (joypad < kMaxJoypads)
        GetContext(contextIndex).joypads[joypad].motionSensorsEnabled = enabled ? 1 : 0;
}

void INPDevice::PlatformEnableJoypadIRMotionSensors(u32, u32, bool) {}

// Writes past the queue, so a move still waiting there overwrites this position at the next
// Update.
void INPDevice::PlatformSetMousePosition(u32 contextIndex, const f32 position[2])
{
    GetContext(contextIndex).mousePosition = Vector2(position[0], position[1]);
}

void INPDevice::PlatformSetFullscreenFlag(u32 contextIndex, u8 value)
{
    GetContext(contextIndex).fullscreen = value;
}

void INPDevice::PlatformOnDisplayModeChanged(u32) {}

void INPDevice::PlatformScanDevices(u32) {}

void INPDevice::PlatformUpdateVibration()
{
    Joypad& pad = context.joypads[0];
    if (pad.vibrationChanged == 0)
        return;
    // Only joypad 0 is served, and only a magnitude above 0.5 sends a request: 0.8 does, 0.5 does
    // not. The flag is cleared either way, so one change gives at most one request.
    if (std::fabs(pad.vibrationMagnitude) > 0.5f)
        System::RequestVibration(pad.vibrationMagnitude);
    pad.vibrationChanged = 0;
}

} // namespace Corvane::EngineCore
