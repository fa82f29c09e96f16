#pragma once

#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The engine's view of the input hardware: keys, mouse (real and virtual), touches, joypads and
// the screen orientation that turns positions and motion into the engine's frame. The client
// feeds it between frames; Update applies the queued mouse events once per frame. Every
// operation takes a context index; there is one context, and every index selects it.
class INPDevice {
public:
    static constexpr u32 kMaxTouches = 8;
    static constexpr u32 kMaxJoypads = 8;
    static constexpr u32 kMaxSticks = 4;
    static constexpr u32 kMaxMotionSensors = 4;
    static constexpr u32 kMaxJoypadButtons = 32;
    static constexpr u32 kMaxIRPoints = 4;
    static constexpr u32 kEventQueueCapacity = 64;
    static constexpr u32 kKeyCount = 256;
    static constexpr f32 kButtonDownThreshold = 1e-6f;

    enum TouchPhase : u8 { kTouchNone = 0, kTouchBegan = 1, kTouchMoved = 2, kTouchStationary = 3,
                           kTouchEnded = 4, kTouchCancelled = 5 };
    enum MouseEventKind : u8 { kMouseMove = 0, kMouseButtonDown = 1, kMouseButtonUp = 2, kMouseWheel = 3 };
    enum JoypadType : u8 { kJoypadNone = 0, kJoypadStandard = 1, kJoypadWiimote = 2, kJoypadPhone = 3,
                           kJoypadPSP = 4, kJoypadPS3 = 5, kJoypadXbox360 = 6 };

    struct Touch {
        u8 tapCount = 0;
        u8 phase = kTouchNone;
        Vector2 position;
    };

    // A wheel event carries its amount in position.y: above 0 up, below 0 down.
    struct MouseEvent {
        u8 kind = kMouseMove;
        u8 button = 0;
        Vector2 position;
    };

    struct KeyboardEvent {
        u16 character = 0;
        u8 keyCode = 0;
        u8 pressed = 0;
    };

    struct Joypad {
        u8 type = kJoypadNone;
        u8 batteryLevel = 255;
        u8 extensionAttached = 0;
        Vector2 sticks[kMaxSticks];
        Vector3 motionSensors[kMaxMotionSensors];
        f32 buttons[kMaxJoypadButtons] = {};
        Vector3 irPoints[kMaxIRPoints];
        Vector2 irPointer;
        u8 motionSensorsEnabled = 0;
        u8 vibrationSupported = 0;
        u8 vibrationChanged = 0;
        f32 vibrationMagnitude = 0.0f;
    };

    struct Context {
        Context() : mouseEvents(kEventQueueCapacity), keyboardEvents(kEventQueueCapacity), keyChanges(kEventQueueCapacity) {}

        u8 mouseEnabled = 0;
        u8 keyboardEnabled = 0;
        u8 keyboardEventsEnabled = 0;
        u8 joypadsEnabled = 0;
        u8 multiTouchEnabled = 0;
        u8 virtualMouseEnabled = 0;
        u8 mouseOnScreen = 0;
        u8 mouseWheelEnabled = 0;
        u8 mouseWheelUp = 0;
        u8 mouseWheelDown = 0;
        u8 maxJoypadsAllowed = kMaxJoypads;
        Touch touches[kMaxTouches];
        Joypad joypads[kMaxJoypads];
        u32 keyState[kKeyCount / 32] = {};
        u32 keyChanged[kKeyCount / 32] = {};
        KeyboardEvent lastKeyboardEvent;
        i16 orientation = 0;
        Vector2 mousePosition;
        Vector2 virtualMousePosition;
        u8 mouseButtons = 0;
        u8 virtualMouseButtons = 0;
        Queue<MouseEvent, MemoryCategory::None> mouseEvents;
        Queue<KeyboardEvent, MemoryCategory::None> keyboardEvents;
        // Presses and releases of the platform's keyboard, applied to the key state by Update.
        Queue<KeyboardEvent, MemoryCategory::None> keyChanges;
        u8 homeButtonMenuAllowed = 0;
        u8 fullscreen = 1;
    };

    INPDevice();
    ~INPDevice();
    INPDevice(const INPDevice&) = delete;
    INPDevice& operator=(const INPDevice&) = delete;

    bool IsInitialized() const { return initialized != 0; }
    void ResetJoypad(u32 context, u32 joypad, bool clearIdentity, bool clearState);
    void Update();

    // Feeders.
    void SetTouch(u32 context, u32 slot, u8 phase, u8 tapCount, const f32 position[2]);
    void PushMouseMove(u32 context, const f32 position[2]);
    void PushMouseButton(u32 context, u8 button, bool down);
    // A key of the platform's keyboard went down or up (key: a kKey* code); dropped when the
    // queue is full. Update applies it to the key state.
    void PushKey(u32 context, u8 key, bool down);
    void SetJoypadMotion(u32 context, u32 joypad, u32 sensor, const f32 value[3]);
    void SetOrientation(u32 context, i16 degrees);

    // Script and HUD controls.
    bool EnableVirtualMouse(u32 context);
    void DisableVirtualMouse(u32 context);
    void SetVirtualMousePosition(u32 context, const f32 position[2]);
    void SetVirtualMouseButtonDown(u32 context, u32 button, bool down);
    bool SetJoypadVibrationMagnitude(u32 context, u32 joypad, f32 magnitude);
    void SetMaxJoypadsAllowed(u32 context, u32 count);
    void SetHomeButtonMenuAllowed(u32 context, bool allowed);

    // Queries.
    bool IsMouseEnabled(u32 context) const { return GetContext(context).mouseEnabled != 0; }
    bool IsKeyboardEnabled(u32 context) const { return GetContext(context).keyboardEnabled != 0; }
    bool AreKeyboardEventsEnabled(u32 context) const { return GetContext(context).keyboardEventsEnabled != 0; }
    bool AreJoypadsEnabled(u32 context) const { return GetContext(context).joypadsEnabled != 0; }
    bool IsMultiTouchEnabled(u32 context) const { return GetContext(context).multiTouchEnabled != 0; }
    bool IsVirtualMouseEnabled(u32 context) const { return GetContext(context).virtualMouseEnabled != 0; }
    bool IsMouseOnScreen(u32 context) const;
    Vector2 GetMousePosition(u32 context) const;
    bool IsMouseButtonDown(u32 context, u32 button) const;
    bool IsMouseWheelUp(u32 context) const;
    bool IsMouseWheelDown(u32 context) const;
    bool IsKeyDown(u32 context, u8 key) const;
    const Touch& GetTouch(u32 context, u32 slot) const;
    KeyboardEvent* PopKeyboardEvent(u32 context);
    i16 GetOrientation(u32 context) const { return GetContext(context).orientation; }
    u32 GetMaxJoypadsAllowed(u32 context) const { return GetContext(context).maxJoypadsAllowed; }
    bool IsHomeButtonMenuAllowed(u32 context) const { return GetContext(context).homeButtonMenuAllowed != 0; }

    u8 GetJoypadType(u32 context, u32 joypad) const;
    f32 GetJoypadBatteryLevel(u32 context, u32 joypad) const;
    bool IsJoypadExtensionAttached(u32 context, u32 joypad) const;
    Vector2 GetJoypadStick(u32 context, u32 joypad, u32 stick) const;
    Vector3 GetJoypadMotion(u32 context, u32 joypad, u32 sensor) const;
    Vector3 GetJoypadIRMotion(u32 context, u32 joypad, bool second, u32 point) const;
    Vector2 GetJoypadIRPointer(u32 context, u32 joypad, bool second) const;
    bool IsJoypadButtonDown(u32 context, u32 joypad, u32 button) const;
    f32 GetJoypadButtonValue(u32 context, u32 joypad, u32 button) const;

    // Platform input layer: what the platform's own input code sets on this device.
    bool PlatformInit();
    bool PlatformShutdown();
    void PlatformSetWindow(void* window);
    bool PlatformEnableKeyboard(u32 context);
    bool PlatformEnableMouse(u32 context);
    bool PlatformEnableJoypads(u32 context);
    bool PlatformEnableMultiTouch(u32 context);
    void PlatformDisableMultiTouch(u32 context);
    void PlatformEnableJoypadMotionSensors(u32 context, u32 joypad, bool enabled);
    void PlatformEnableJoypadIRMotionSensors(u32 context, u32 joypad, bool enabled);
    void PlatformSetMousePosition(u32 context, const f32 position[2]);
    void PlatformSetFullscreenFlag(u32 context, u8 value);
    void PlatformOnDisplayModeChanged(u32 context);
    void PlatformScanDevices(u32 context);
    void PlatformUpdateVibration();

    // Turns (x, y) by a screen orientation in degrees; only signs change and the axes swap.
    static Vector2 TurnByOrientation(i16 degrees, Vector2 value);

    // Tests and the platform layer reach the raw state through these.
    Context& GetContext(u32 context);
    const Context& GetContext(u32 context) const;

private:
    // The joypad record when joypads are enabled and the index exists; null otherwise.
    const Joypad* FindEnabledJoypad(u32 context, u32 joypad) const;
    void DrainMouseEvents(Context& state);
    void DrainKeyChanges(Context& state);

    u8 initialized = 0;
    Context context;
};

} // namespace Corvane::EngineCore
