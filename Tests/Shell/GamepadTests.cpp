/*
 * Tests the gamepad controller with virtual SDL joysticks instead of hardware. A test changes a
 * button or an axis, Pump turns the change into SDL events and feeds them to the controller, and
 * the script events it sends are read from the client's record. The controller keeps to the first
 * pad it sees. Pads and controller have to let go of SDL before its subsystem is shut down.
 */
#include "RecordingClient.h"

#include "Shell/GamepadController.h"

#include <SDL.h>

using Strings = std::vector<std::string>;

namespace {

class GamepadTest : public RecordingClientTest {
protected:
    void SetUp() override
    {
        RecordingClientTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override
    {
        // The handles are closed and the controller destroyed while the subsystem still runs, as
        // closing a joystick needs it.
        for (SDL_Joystick* pad : pads)
            if (pad != nullptr)
                SDL_JoystickClose(pad);
        controller.reset();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        RecordingClientTest::TearDown();
    }

    // A virtual pad with the standard controller layout; the test's own handle to it.
    SDL_Joystick* Attach()
    {
        // With the standard counts of axes and buttons, SDL's controller button numbers serve
        // directly as joystick button indices. There are no hats, so the direction pad consists of
        // buttons too.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* pad = SDL_JoystickOpen(index);
        pads.push_back(pad);
        // Delivers the "added" events now, so that the controller has met this pad before the next
        // one is attached.
        Pump();
        return pad;
    }
    void Detach(SDL_Joystick* pad)
    {
        // Read before the close, after which the handle is invalid. The pad is then searched by
        // this id because device indices shift as pads come and go; the loop ends after the detach
        // for the same reason.
        const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickClose(pad);
                pads.erase(std::find(pads.begin(), pads.end(), pad));
                SDL_JoystickDetachVirtual(i);
                break;
            }
        Pump();
    }
    void Pump()
    {
        SDL_PumpEvents();
        // A virtual pad's new state becomes events only on an update, so this comes before the
        // queue is emptied.
        SDL_JoystickUpdate();
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            controller->HandleEvent(event);
    }
    void Button(SDL_Joystick* pad, SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
        Pump();
    }

    // Built before SetUp starts the subsystem, so it learns of pads through the events that Pump
    // hands it.
    std::unique_ptr<GamepadController> controller = std::make_unique<GamepadController>();
    std::vector<SDL_Joystick*> pads;
};

std::string Press(const char* name) { return std::string("SendEvent(\"ios_gamepadMode\", \"onPressButton\", \"") + name + "\")"; }
std::string Release(const char* name) { return std::string("SendEvent(\"ios_gamepadMode\", \"onReleaseButton\", \"") + name + "\")"; }

} // namespace

TEST_F(GamepadTest, TheFirstPadIsHeldAndItsButtonsNamed)
{
    SDL_Joystick* first = Attach();
    EXPECT_EQ(client.Take(), Strings{"SendEvent(\"ios_gamepadMode\", \"onConnect\")"});
    SDL_Joystick* second = Attach();
    EXPECT_TRUE(client.Take().empty()) << "a second pad is ignored";

    const std::pair<SDL_GameControllerButton, const char*> named[] = {
        {SDL_CONTROLLER_BUTTON_A, "a"}, {SDL_CONTROLLER_BUTTON_B, "b"}, {SDL_CONTROLLER_BUTTON_X, "x"},
        {SDL_CONTROLLER_BUTTON_Y, "y"}, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "l1"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "r1"}};
    for (const auto& [button, name] : named) {
        Button(first, button, true);
        Button(first, button, false);
        EXPECT_EQ(client.Take(), (Strings{Press(name), Release(name)})) << name;
    }
    Button(first, SDL_CONTROLLER_BUTTON_START, true);
    Button(first, SDL_CONTROLLER_BUTTON_START, false);
    EXPECT_EQ(client.Take(), Strings{Press("pause")}) << "pause is pressed, never released";

    Button(second, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(client.Take().empty()) << "the ignored pad's buttons send nothing";
    Detach(second);
    EXPECT_TRUE(client.Take().empty()) << "the ignored pad's going sends nothing";
    // Closing the held pad reports the disconnection, while the second pad's going above stayed
    // silent.
    Detach(first);
    EXPECT_EQ(client.Take(), Strings{"SendEvent(\"ios_gamepadMode\", \"onDisconnected\")"});
}

// Each change sends the state of both axes afresh, with no thought for what was sent before. An
// axis at rest releases both its directions, and a deflected one presses its direction again.
TEST_F(GamepadTest, DirectionsFollowTheRuleWithoutMemory)
{
    SDL_Joystick* pad = Attach();
    client.Take();
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    // Up and down were never pressed, yet they are released, because the vertical axis is at rest.
    EXPECT_EQ(client.Take(), (Strings{Press("right"), Release("up"), Release("down")}));
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(client.Take(), (Strings{Press("right"), Press("up")}));
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    // Letting go of right releases right and left and presses up again; letting go of up then
    // releases all four.
    EXPECT_EQ(client.Take(), (Strings{Release("right"), Release("left"), Press("up"), Release("right"),
                                      Release("left"), Release("up"), Release("down")}));
    // The stick, straight from right to left: "left" is pressed without "right" being released.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Pump();
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Pump();
    // A small deflection is enough to count as up. The stick is still at the far left, so "left"
    // is pressed a second time.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -1000); // up the screen
    Pump();
    EXPECT_EQ(client.Take(), (Strings{Press("right"), Release("up"), Release("down"), Press("left"), Release("up"),
                                      Release("down"), Press("left"), Press("up")}));
}
