#pragma once

#include <SDL.h>

// Game controllers for the "ios_gamepadMode" model: the first pad connected is held until it
// goes; a second pad is ignored. Buttons A, B, X, Y and the shoulders are sent pressed and
// released as "a", "b", "x", "y", "l1", "r1"; Start sends "pause" on press only; the direction
// pad and the left stick send "right", "left", "up", "down" by the direction rule (no dead zone,
// no memory of the previous direction).
class GamepadController {
public:
    ~GamepadController();
    // Feeds the controller events of SDL's queue; others are left alone.
    void HandleEvent(const SDL_Event& event);
    bool IsHolding() const { return controller != nullptr; }

    // x and y in -1..1, y upwards.
    static void ApplyDirectionRule(float x, float y);

private:
    void ControllerDidConnect(int deviceIndex);
    void ControllerDidDisconnect(SDL_JoystickID instance);
    void Button(Uint8 button, bool pressed);
    void DirectionPad();
    void Stick(Uint8 axis, Sint16 value);

    SDL_GameController* controller = nullptr;
    SDL_JoystickID instance = -1;
    float stickX = 0.0f;
    float stickY = 0.0f;
};
