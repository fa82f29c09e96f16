#pragma once

#include <SDL.h>

// The device's acceleration for the game, sampled every 1/30 s: SDL's accelerometer when the
// machine has one, else a device lying face up. Readings are in g with the phone's axes (z
// towards the back, so face up reads (0, 0, -1)); the game receives (x, y, -z).
class Accelerometer {
public:
    static constexpr double kInterval = 1.0 / 30.0;

    ~Accelerometer();
    // Opens the first accelerometer SDL knows (the sensor subsystem must be up); false: none.
    bool OpenSensor();
    // One sample to the game.
    void Sample();
    static void DidAccelerate(float x, float y, float z);

private:
    SDL_Sensor* sensor = nullptr;
};
