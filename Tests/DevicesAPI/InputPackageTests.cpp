// The input package: joypads, multi-touch and the virtual mouse of a local user's input
// context, remote users refused, and the deprecated event bindings.
#include "DevicesAPITestsSupport.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/INPDevice.h"

using namespace DevicesAPITestsSupport;

namespace InputPackageTests {

// The fixture puts a local user and a remote one side by side, and fills joypads 0 and 7, the two
// ends of the valid index range, by hand in the context. A query for one of them therefore has
// something to find, while index 8, an unfilled slot or the remote user must give the default.
class InputTest : public DevicesAPITest {
protected:
    void SetUp() override
    {
        // The base class goes first because the game and the input context used below come from
        // it.
        DevicesAPITest::SetUp();
        remote = game->CreatePlayer(9);
        // A failure here leaves SetUp before the null pointer is used, and the test body is then
        // skipped.
        ASSERT_NE(remote, nullptr);
        // The refusals expected in the tests rest on this flag, as user 9 is otherwise an ordinary
        // player of the game.
        remote->SetLocal(false);
        INPDevice::Context& context = Input();
        context.joypadsEnabled = 1;
        context.joypads[0].type = INPDevice::kJoypadXbox360;
        // The level is a byte that scripts see divided by 255: 255 reads as 1 and the 51 of joypad
        // 7 as 0.2.
        context.joypads[0].batteryLevel = 255;
        context.joypads[0].extensionAttached = 1;
        context.joypads[0].vibrationSupported = 1;
        context.joypads[7].type = INPDevice::kJoypadPS3;
        context.joypads[7].batteryLevel = 51;
        context.joypads[7].vibrationSupported = 1;
    }
    void TearDown() override
    {
        ResetInput();
        DevicesAPITest::TearDown();
    }
    // The switches these tests change, back to a fresh context's.
    void ResetInput()
    {
        INPDevice::Context& context = Input();
        context.multiTouchEnabled = 0;
        context.virtualMouseEnabled = 0;
        context.virtualMouseButtons = 0;
        // Types, battery levels and support flags from SetUp stay, so a test can call this between
        // two passes and still find its joypads.
        for (INPDevice::Joypad& pad : context.joypads)
            pad.motionSensorsEnabled = 0, pad.vibrationMagnitude = 0.0f, pad.vibrationChanged = 0;
    }
    // Created through the game and not deleted here. Scripts reach the same user with
    // application.getUser(9).
    GamePlayer* remote = nullptr;
};

// Both preludes name their user u, so one argument string serves the local and the remote case.
const std::string kLocal = "local u = this.getUser()";
const std::string kRemote = "local u = application.getUser(9)";

TEST_F(InputTest, JoypadQueries)
{
    struct Case {
        const std::string& prelude;
        const char* function;
        const char* arguments;
        const char* result;
    } cases[] = {
        {kLocal, "input.getJoypadType", "u, 0", "6"},
        {kLocal, "input.getJoypadType", "u, 7.9", "5"},
        {kLocal, "input.getJoypadType", "u, 8", "0"},
        {kLocal, "input.getJoypadType", "u, -1", "0"},
        {kLocal, "input.getJoypadType", "u, 4294967296", "0"},
        {kRemote, "input.getJoypadType", "u, 0", "0"},
        {kLocal, "input.getJoypadType", "this.items(), 0", "0"},
        {kLocal, "input.isJoypadExtensionAttached", "u, 0", "true"},
        {kLocal, "input.isJoypadExtensionAttached", "u, 8", "false"},
        {kRemote, "input.isJoypadExtensionAttached", "u, 0", "false"},
        {kLocal, "input.getJoypadBatteryLevel", "u, 0", "1"},
        {kLocal, "input.getJoypadBatteryLevel", "u, 7", "0.2"},
        {kLocal, "input.getJoypadBatteryLevel", "u, 3", "0"},
        {kRemote, "input.getJoypadBatteryLevel", "u, 0", "0"},
    };
    // Fractions are dropped, so 7.9 finds joypad 7. The value 4294967296 is 2 to the 32nd and
    // would wrap to index 0, which has type 6; the expected 0 shows that it is refused instead.
    // Slot 3 is in range but was never filled, and this.items() is a handle to something other
    // than a user.
    for (const Case& c : cases)
        ExpectBoth(c.prelude, c.function, c.arguments, c.result);
}

TEST_F(InputTest, VibrationMagnitudeIsClampedAndOnlyReachesJoypadsZeroToSeven)
{
    struct Case {
        const std::string& prelude;
        const char* arguments;
        // For refused calls this is 0 with a stored value of 0, so together with the loop over the
        // others it says that no joypad changed.
        u32 joypad;
        f32 stored;
    } cases[] = {
        {kLocal, "u, 0, 3", 0, 1.0f},       {kLocal, "u, 0, -0.4", 0, -0.4f}, {kLocal, "u, 7, -9", 7, -1.0f},
        {kLocal, "u, 8, 0.5", 0, 0.0f},     {kLocal, "u, -1, 0.5", 0, 0.0f},  {kRemote, "u, 0, 0.5", 0, 0.0f},
    };
    for (const bool native : {false, true})
        for (const Case& c : cases) {
            // Each case starts from zero, or a refused call would be judged by what the previous
            // case stored.
            for (INPDevice::Joypad& pad : Input().joypads)
                pad.vibrationMagnitude = 0.0f, pad.vibrationChanged = 0;
            EXPECT_EQ(Call(c.prelude, "input.setJoypadVibrationsMagnitude", c.arguments, native), "");
            // The range is -1 to 1, not 0 to 1: 3 becomes 1, -9 becomes -1 and -0.4 is kept with
            // its sign.
            EXPECT_FLOAT_EQ(Input().joypads[c.joypad].vibrationMagnitude, c.stored) << c.arguments;
            for (u32 other = 0; other < INPDevice::kMaxJoypads; ++other) {
                if (other != c.joypad) {
                    EXPECT_EQ(Input().joypads[other].vibrationMagnitude, 0.0f) << c.arguments << " " << other;
                }
            }
        }
}

TEST_F(InputTest, MotionSensorsMultiTouchAndTheVirtualMouse)
{
    for (const bool native : {false, true}) {
        // The native pass must start from the same state as the script pass, or its checks could
        // pass on what the first one left.
        ResetInput();
        Call(kLocal, "input.enableJoypadMotionSensors", "u, 2, true", native);
        Call(kLocal, "input.enableJoypadMotionSensors", "u, 8, true", native);
        // Joypad 3 is used by the remote call alone, so the zero checked below cannot be hidden by
        // a local call.
        Call(kRemote, "input.enableJoypadMotionSensors", "u, 3, true", native);
        EXPECT_EQ(Input().joypads[2].motionSensorsEnabled, 1);
        EXPECT_EQ(Input().joypads[3].motionSensorsEnabled, 0);

        EXPECT_EQ(Call(kLocal, "input.enableMultiTouch", "u, true", native), "true");
        EXPECT_TRUE(kernel->GetINPDevice()->IsMultiTouchEnabled(0));
        // The remote user asks for the opposite of the current state, so a call that got through
        // would show in the next line.
        EXPECT_EQ(Call(kRemote, "input.enableMultiTouch", "u, false", native), "false");
        EXPECT_TRUE(kernel->GetINPDevice()->IsMultiTouchEnabled(0));
        EXPECT_EQ(Call(kLocal, "input.enableMultiTouch", "u, false", native), "true");
        EXPECT_FALSE(kernel->GetINPDevice()->IsMultiTouchEnabled(0));

        EXPECT_EQ(Call(kRemote, "input.enableVirtualMouse", "u, true", native), "false");
        EXPECT_FALSE(kernel->GetINPDevice()->IsVirtualMouseEnabled(0));
        EXPECT_EQ(Call(kLocal, "input.enableVirtualMouse", "u, true", native), "true");
        Call(kLocal, "input.setVirtualMousePosition", "u, 0.5, -0.5", native);
        // Comes after the local move, so the position must still be the local one. Both halves are
        // exact in binary, which allows the plain comparison.
        Call(kRemote, "input.setVirtualMousePosition", "u, 0.9, 0.9", native);
        const Vector2 position = kernel->GetINPDevice()->GetMousePosition(0);
        EXPECT_EQ(position.x, 0.5f);
        EXPECT_EQ(position.y, -0.5f);

        // Button 9 is out of range and leaves the mask alone. Button 1 sets bit 1, hence 0x2; had
        // the remote press of button 0 counted, the mask would be 0x3.
        Call(kLocal, "input.setVirtualMouseButtonDown", "u, 9, true", native);
        EXPECT_EQ(Input().virtualMouseButtons, 0);
        Call(kLocal, "input.setVirtualMouseButtonDown", "u, 1, true", native);
        Call(kRemote, "input.setVirtualMouseButtonDown", "u, 0, true", native);
        EXPECT_EQ(Input().virtualMouseButtons, 0x2);
        Call(kLocal, "input.setVirtualMouseButtonDown", "u, 1, false", native);
        EXPECT_EQ(Input().virtualMouseButtons, 0);
        EXPECT_EQ(Call(kLocal, "input.enableVirtualMouse", "u, false", native), "true");
        EXPECT_FALSE(kernel->GetINPDevice()->IsVirtualMouseEnabled(0));
    }
}

// The deprecated binding reads no user: it goes to the main user's tree.
TEST_F(InputTest, BindEventBindsOnTheMainUsersTree)
{
    HUDTree* tree = user->GetHUDTree();
    ASSERT_NE(tree, nullptr);
    // Compared as a difference, so mappings already in the tree do not matter.
    const u32 before = tree->GetInputEventMappingCount();
    RunHere("input.bindEvent(nil, input.kEventTypeOnKeyboardKeyDown, input.kKeyA, input.kCurrentUser, 'Hero')");
    // A remote user as first argument makes no difference from nil: each of the two calls adds one
    // mapping to the main user's tree.
    RunHere("input.bindEvent(application.getUser(9), 1, 0, 0, 'Hero')");
    EXPECT_EQ(tree->GetInputEventMappingCount(), before + 2);
}

} // namespace InputPackageTests
