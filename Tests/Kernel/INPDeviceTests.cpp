/*
 * Tests the input device's records and the rules by which they change. Input goes in through the
 * device's calls or straight into a context's fields and event rings, `Update` moves the state on
 * by one frame, and the queries show the result. Mouse events wait in a ring until a frame applies
 * them, while keyboard events are popped by the caller. Many queries give neutral answers until
 * their feature is enabled, so several tests compare the two states. Every test builds its own
 * device and uses context 0.
 */
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/LowLevel/System/System.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Corvane::EngineCore;

namespace {

// An orientation in degrees and where the test's one touch position must end up under it.
struct OrientationCase {
    i16 degrees;
    f32 x;
    f32 y;
};

// A turn of 90 maps (x, y) to (-y, x), so (0.5, 0.25) becomes (-0.25, 0.5). 450 is 360 + 90 and
// -270 is 90 - 360, so both match it. 45 is no quarter turn and leaves the position as it is.
TEST(INPDeviceTest, TouchesTurnByEveryAcceptedOrientation)
{
    // (0.5, 0.25) turned; every alias of a quarter turn behaves like its canonical value.
    const OrientationCase cases[] = {
        {0, 0.5f, 0.25f},      {90, -0.25f, 0.5f},   {450, -0.25f, 0.5f},  {-270, -0.25f, 0.5f},
        {180, -0.5f, -0.25f},  {540, -0.5f, -0.25f}, {-180, -0.5f, -0.25f}, {-90, 0.25f, -0.5f},
        {270, 0.25f, -0.5f},   {-450, 0.25f, -0.5f}, {45, 0.5f, 0.25f},
    };
    for (const OrientationCase& c : cases) {
        INPDevice device;
        device.SetOrientation(0, c.degrees);
        const f32 position[2] = {0.5f, 0.25f};
        device.SetTouch(0, 3, INPDevice::kTouchBegan, 1, position);
        const INPDevice::Touch& touch = device.GetTouch(0, 3);
        // Exact comparison works because the turn only swaps the numbers and flips signs, which
        // brings no rounding.
        EXPECT_EQ(touch.position.x, c.x) << c.degrees;
        EXPECT_EQ(touch.position.y, c.y) << c.degrees;
        EXPECT_EQ(touch.phase, INPDevice::kTouchBegan);
        EXPECT_EQ(touch.tapCount, 1);
    }
}

TEST(INPDeviceTest, OrientationTurnChangesOnlySignsAndLeavesZAlone)
{
    INPDevice device;
    device.PlatformEnableJoypads(0);
    device.PlatformEnableJoypadMotionSensors(0, 0, true);
    device.SetOrientation(0, 90);
    // Turned by 90, x becomes minus the old y, 0.3, and y becomes the old x, 0.1.
    const f32 value[3] = {0.1f, -0.3f, 0.7f};
    device.SetJoypadMotion(0, 0, 0, value);
    Vector3 motion = device.GetJoypadMotion(0, 0, 0);
    EXPECT_EQ(motion.x, 0.3f);
    EXPECT_EQ(motion.y, 0.1f);
    EXPECT_EQ(motion.z, 0.7f);
    // Out-of-range joypad and sensor are ignored, not written past the records.
    device.SetJoypadMotion(0, 8, 0, value);
    // The joypad 8 above and the sensor 4 here are far enough out to be refused.
    device.SetJoypadMotion(0, 0, 4, value);
}

// Applying one button change per frame keeps a quick click visible: press and release arrive
// together, yet the button reads as down for one whole frame.
TEST(INPDeviceTest, MouseEventsApplyUpToTheFirstButtonChangePerFrame)
{
    INPDevice device;
    const f32 first[2] = {0.1f, 0.2f};
    const f32 second[2] = {-0.4f, 0.6f};
    device.PushMouseMove(0, first);
    device.PushMouseButton(0, 0, true);
    device.PushMouseMove(0, second);
    device.PushMouseButton(0, 0, false);

    // Applies the first move and the press, then stops. The second move has to wait too, or the
    // press would seem to happen at the wrong place.
    device.Update();
    EXPECT_EQ(device.GetMousePosition(0), Vector2(0.1f, 0.2f));
    EXPECT_TRUE(device.IsMouseButtonDown(0, 0));

    device.Update();
    EXPECT_EQ(device.GetMousePosition(0), Vector2(-0.4f, 0.6f));
    EXPECT_FALSE(device.IsMouseButtonDown(0, 0));
}

// A position outside the screen is stored as it came, not clamped, and only the on-screen flag
// reports it.
TEST(INPDeviceTest, MouseMoveOffScreenAndFullQueue)
{
    INPDevice device;
    const f32 outside[2] = {1.2f, 0.0f};
    device.PushMouseMove(0, outside);
    EXPECT_FALSE(device.IsMouseOnScreen(0));
    device.Update();
    EXPECT_EQ(device.GetMousePosition(0).x, 1.2f);

    // 64 waiting events fill the ring: the 65th is dropped and changes nothing.
    const f32 inside[2] = {0.0f, 0.0f};
    // The ring is empty again after the update above, so these presses and releases fill it
    // exactly.
    for (u32 i = 0; i < INPDevice::kEventQueueCapacity; ++i)
        device.PushMouseButton(0, 1, (i % 2) == 0);
    device.PushMouseMove(0, inside);
    // This move would have brought the mouse back on screen. The flag staying false shows that a
    // dropped event has no side effect.
    EXPECT_FALSE(device.IsMouseOnScreen(0));
    EXPECT_EQ(device.GetContext(0).mouseEvents.GetCount(), INPDevice::kEventQueueCapacity);
}

// The enable governs the query, not the recording: the wheel turn was taken in while disabled and
// shows as soon as the field is set. The next frame clears it.
TEST(INPDeviceTest, WheelNeedsItsEnableAndClearsEachFrame)
{
    INPDevice device;
    INPDevice::MouseEvent wheel;
    wheel.kind = INPDevice::kMouseWheel;
    wheel.position = Vector2(0.0f, 1.0f);
    device.GetContext(0).mouseEvents.PushBack(wheel);
    device.Update();
    EXPECT_FALSE(device.IsMouseWheelUp(0));
    device.GetContext(0).mouseWheelEnabled = 1;
    EXPECT_TRUE(device.IsMouseWheelUp(0));
    EXPECT_FALSE(device.IsMouseWheelDown(0));
    device.Update();
    EXPECT_FALSE(device.IsMouseWheelUp(0));
}

// The virtual mouse keeps its own position and buttons, which can be set in advance and show only
// while it is enabled.
TEST(INPDeviceTest, VirtualMouseReplacesTheRealOneWhileEnabled)
{
    INPDevice device;
    const f32 position[2] = {0.3f, -0.3f};
    device.SetVirtualMousePosition(0, position);
    device.SetVirtualMouseButtonDown(0, 34, true); // button mod 32: bit 2
    EXPECT_FALSE(device.IsMouseButtonDown(0, 2));
    EXPECT_TRUE(device.EnableVirtualMouse(0));
    EXPECT_TRUE(device.IsMouseOnScreen(0));
    EXPECT_EQ(device.GetMousePosition(0), Vector2(0.3f, -0.3f));
    EXPECT_TRUE(device.IsMouseButtonDown(0, 2));
    // 9 mod 32 is 9, and bit 9 is worth 512, more than a byte can hold, so the press is lost.
    // Button 34 worked because it comes down to bit 2.
    device.SetVirtualMouseButtonDown(0, 9, true); // does not fit the 8-bit byte
    EXPECT_FALSE(device.IsMouseButtonDown(0, 9));
    device.DisableVirtualMouse(0);
    EXPECT_FALSE(device.IsMouseButtonDown(0, 2));
}

// Setting a magnitude only records it; the vibration itself is fired by `Update`.
TEST(INPDeviceTest, VibrationFiresOnlyOnChangeAboveHalf)
{
    INPDevice device;
    EXPECT_FALSE(device.SetJoypadVibrationMagnitude(0, 1, 1.0f)); // only joypad 0 vibrates
    // The counter belongs to the system, not to this device, so only its growth is compared.
    u32 before = System::GetVibrationCount();

    EXPECT_TRUE(device.SetJoypadVibrationMagnitude(0, 0, 0.4f));
    device.Update();
    EXPECT_EQ(System::GetVibrationCount(), before);

    // The sign does not matter: -0.8 is above one half in size.
    EXPECT_TRUE(device.SetJoypadVibrationMagnitude(0, 0, -0.8f));
    device.Update();
    EXPECT_EQ(System::GetVibrationCount(), before + 1);

    EXPECT_TRUE(device.SetJoypadVibrationMagnitude(0, 0, -0.8f)); // same value: no change
    EXPECT_EQ(device.GetContext(0).joypads[0].vibrationChanged, 0);
    device.Update();
    EXPECT_EQ(System::GetVibrationCount(), before + 1);
}

// Data is written first and the features are enabled afterwards, to show that the queries hide
// stored values rather than lose them.
TEST(INPDeviceTest, JoypadQueriesAnswerDefaultsUntilEnabled)
{
    INPDevice device;
    INPDevice::Joypad& pad = device.GetContext(0).joypads[0];
    pad.buttons[5] = 0.5f;
    pad.sticks[1] = Vector2(0.25f, 0.5f);
    const f32 accel[3] = {0.1f, 0.2f, 0.3f};
    device.SetJoypadMotion(0, 0, 0, accel);

    EXPECT_EQ(device.GetJoypadType(0, 0), INPDevice::kJoypadNone);
    EXPECT_FALSE(device.IsJoypadButtonDown(0, 0, 5));
    EXPECT_EQ(device.GetJoypadStick(0, 0, 1), Vector2(0.0f, 0.0f));

    device.PlatformEnableJoypads(0);
    EXPECT_EQ(device.GetJoypadType(0, 0), INPDevice::kJoypadPhone);
    EXPECT_TRUE(device.IsJoypadButtonDown(0, 0, 5));
    // Button 32 here and stick 4 below are out of range and read as zero, even on an enabled
    // joypad.
    EXPECT_EQ(device.GetJoypadButtonValue(0, 0, 32), 0.0f);
    EXPECT_EQ(device.GetJoypadStick(0, 0, 1), Vector2(0.25f, 0.5f));
    EXPECT_EQ(device.GetJoypadStick(0, 0, 4), Vector2(0.0f, 0.0f));
    EXPECT_EQ(device.GetJoypadType(0, 8), INPDevice::kJoypadNone);

    // Accelerometer reports are hidden until the motion sensors are enabled.
    Vector3 motion = device.GetJoypadMotion(0, 0, 0);
    // The hidden sensor reads as (0, …, 1) rather than as zeros, so a caller cannot take a zero
    // vector as the sign of a disabled one.
    EXPECT_EQ(motion.z, 1.0f);
    EXPECT_EQ(motion.x, 0.0f);
    device.PlatformEnableJoypadMotionSensors(0, 0, true);
    EXPECT_EQ(device.GetJoypadMotion(0, 0, 0).x, 0.1f);

    Vector3 ir = device.GetJoypadIRMotion(0, 0, false, 0);
    EXPECT_EQ(ir.z, -1.0f);

    // Battery of a joypad without a type is 0 whatever the byte says.
    device.GetContext(0).joypads[2].batteryLevel = 255;
    EXPECT_EQ(device.GetJoypadBatteryLevel(0, 2), 0.0f);
    // The factor is close to 1/255, so a full byte reads as about 1.0.
    EXPECT_FLOAT_EQ(device.GetJoypadBatteryLevel(0, 0), 255 * 0.003921569f);
}

// A press and a release of one key in the same frame come out in two frames, so code that looks at
// `IsKeyDown` once a frame cannot miss the press.
TEST(INPDeviceTest, KeyboardEventsChangeEachKeyOncePerFrame)
{
    INPDevice device;
    INPDevice::Context& state = device.GetContext(0);
    INPDevice::KeyboardEvent press{'a', 65, 1};
    INPDevice::KeyboardEvent release{'a', 65, 0};
    state.keyboardEvents.PushBack(press);
    state.keyboardEvents.PushBack(release);
    // A refused pop leaves the ring alone: the same press comes out once events are enabled.
    EXPECT_EQ(device.PopKeyboardEvent(0), nullptr); // events not enabled

    state.keyboardEventsEnabled = 1;
    device.PlatformEnableKeyboard(0);
    INPDevice::KeyboardEvent* event = device.PopKeyboardEvent(0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->pressed, 1);
    EXPECT_TRUE(device.IsKeyDown(0, 65));
    EXPECT_EQ(device.PopKeyboardEvent(0), nullptr); // same key, same frame: waits
    device.Update();
    event = device.PopKeyboardEvent(0);
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(device.IsKeyDown(0, 65));
}

// Values on a fresh device, and how the settings treat numbers out of range.
TEST(INPDeviceTest, SettingsAndInitialState)
{
    INPDevice device;
    EXPECT_TRUE(device.IsInitialized());
    EXPECT_EQ(device.GetMaxJoypadsAllowed(0), 8u);
    // Asking for 20 leaves the limit at 8, while 3 is taken as given.
    device.SetMaxJoypadsAllowed(0, 20);
    EXPECT_EQ(device.GetMaxJoypadsAllowed(0), 8u);
    device.SetMaxJoypadsAllowed(0, 3);
    EXPECT_EQ(device.GetMaxJoypadsAllowed(0), 3u);
    device.SetHomeButtonMenuAllowed(0, true);
    EXPECT_TRUE(device.IsHomeButtonMenuAllowed(0));
    // An index past the records gives a touch without a phase instead of reading beyond them.
    EXPECT_EQ(device.GetTouch(0, 8).phase, INPDevice::kTouchNone);
    EXPECT_FALSE(device.IsMouseOnScreen(0));
    device.PlatformEnableMouse(0);
    EXPECT_TRUE(device.IsMouseEnabled(0));
    EXPECT_TRUE(device.IsMouseOnScreen(0));
}

} // namespace
