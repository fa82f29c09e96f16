/*
 * Turns SDL's controller events into named button messages for the game. HandleEvent takes
 * connections as they come and passes on input only from the pad being held; Button and Stick then
 * translate it. The direction pad and the left stick meet in ApplyDirectionRule, which sends the
 * state of both axes each time. The stick's last position is kept between events because SDL
 * reports one axis at a time.
 */
#include "Shell/GamepadController.h"

#include "Shell/ClientBridge.h"

namespace {

// Null marks a button without a plain press-and-release name; Button then tries Start and the
// direction pad.
const char* ButtonName(Uint8 button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return "a";
    case SDL_CONTROLLER_BUTTON_B: return "b";
    case SDL_CONTROLLER_BUTTON_X: return "x";
    case SDL_CONTROLLER_BUTTON_Y: return "y";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "l1";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "r1";
    default: return nullptr;
    }
}

bool IsDirectionPad(Uint8 button)
{
    return button == SDL_CONTROLLER_BUTTON_DPAD_UP || button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ||
           button == SDL_CONTROLLER_BUTTON_DPAD_LEFT || button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
}

} // namespace

GamepadController::~GamepadController()
{
    if (controller != nullptr)
        SDL_GameControllerClose(controller);
}

void GamepadController::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    // SDL gives a device index in this event but an instance id in the removal, button and axis
    // events, which is why the id is looked up on connecting and used for matching afterwards.
    case SDL_CONTROLLERDEVICEADDED: ControllerDidConnect(event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: ControllerDidDisconnect(event.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (controller != nullptr && event.cbutton.which == instance)
            Button(event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (controller != nullptr && event.caxis.which == instance)
            Stick(event.caxis.axis, event.caxis.value);
        break;
    default: break;
    }
}

void GamepadController::ControllerDidConnect(int deviceIndex)
{
    if (controller != nullptr)
        return;
    SDL_GameController* opened = SDL_GameControllerOpen(deviceIndex);
    // A device that cannot be opened leaves the slot free for the next one.
    if (opened == nullptr)
        return;
    ClientBridge_Log("NEW CONNECTED");
    controller = opened;
    instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(opened));
    // A position left by the previous pad would otherwise be sent as the other axis at the new
    // pad's first stick movement.
    stickX = stickY = 0.0f;
    SDL_GameControllerSetPlayerIndex(opened, 0);
    ClientBridge_SendGamepadConnected();
}

void GamepadController::ControllerDidDisconnect(SDL_JoystickID which)
{
    if (controller == nullptr || which != instance)
        return;
    SDL_GameControllerClose(controller);
    controller = nullptr;
    // No joystick has the id -1, so the cleared value matches no device.
    instance = -1;
    ClientBridge_Log("THIS DISCONNECTED");
    ClientBridge_SendGamepadDisconnected();
}

void GamepadController::Button(Uint8 button, bool pressed)
{
    if (const char* name = ButtonName(button)) {
        if (pressed)
            ClientBridge_SendButtonPressed(name);
        else
            ClientBridge_SendButtonReleased(name);
    } else if (button == SDL_CONTROLLER_BUTTON_START) {
        if (pressed)
            ClientBridge_SendButtonPressed("pause");
    } else if (IsDirectionPad(button)) {
        // Press and release are treated alike, since the pad's current state is read afresh
        // instead of being taken from the event.
        DirectionPad();
    }
}

void GamepadController::DirectionPad()
{
    auto held = [this](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(controller, b) != 0; };
    // Opposite directions cancel: right alone gives 1 - 0 = 1, left alone -1, and both together 0,
    // which is sent as released.
    const float x = static_cast<float>(held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) -
                    static_cast<float>(held(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    const float y = static_cast<float>(held(SDL_CONTROLLER_BUTTON_DPAD_UP)) -
                    static_cast<float>(held(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    ApplyDirectionRule(x, y);
}

// SDL's stick axes run down the screen for y: the game's run upwards.
void GamepadController::Stick(Uint8 axis, Sint16 value)
{
    // The two halves of the range differ by one, so each has its own divisor: -32768 gives exactly
    // -1 and 32767 exactly 1.
    const float v = value < 0 ? static_cast<float>(value) / 32768.0f : static_cast<float>(value) / 32767.0f;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX)
        stickX = v;
    else if (axis == SDL_CONTROLLER_AXIS_LEFTY)
        stickY = -v;
    else
        return;
    // The right stick and the triggers have returned above, so only left-stick movement gets here,
    // with the other axis at its last known value.
    ApplyDirectionRule(stickX, stickY);
}

void GamepadController::ApplyDirectionRule(float x, float y)
{
    // Centre releases both names of the axis because the earlier direction is not known here. For
    // example, x = 0.5 and y = 0 press "right" and release "up" and "down".
    if (x == 0.0f) {
        ClientBridge_SendButtonReleased("right");
        ClientBridge_SendButtonReleased("left");
    } else {
        ClientBridge_SendButtonPressed(x > 0.0f ? "right" : "left");
    }
    if (y == 0.0f) {
        ClientBridge_SendButtonReleased("up");
        ClientBridge_SendButtonReleased("down");
    } else {
        ClientBridge_SendButtonPressed(y > 0.0f ? "up" : "down");
    }
}
