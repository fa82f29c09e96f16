#include "Shell/Accelerometer.h"

#include "Shell/ClientBridge.h"

Accelerometer::~Accelerometer()
{
    if (sensor != nullptr)
        SDL_SensorClose(sensor);
}

bool Accelerometer::OpenSensor()
{
    for (int i = 0; i < SDL_NumSensors() && sensor == nullptr; ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL)
            sensor = SDL_SensorOpen(i);
    return sensor != nullptr;
}

void Accelerometer::Sample()
{
    float data[3] = {0.0f, 0.0f, 0.0f};
    if (sensor != nullptr && SDL_SensorGetData(sensor, data, 3) == 0) {
        // SDL reports the reaction to gravity in m/s^2 (face up: +z); the phone reports gravity
        // itself in g.
        DidAccelerate(-data[0] / SDL_STANDARD_GRAVITY, -data[1] / SDL_STANDARD_GRAVITY,
                      -data[2] / SDL_STANDARD_GRAVITY);
        return;
    }
    DidAccelerate(0.0f, 0.0f, -1.0f);
}

void Accelerometer::DidAccelerate(float x, float y, float z) { ClientBridge_OnAccelerometer(x, y, -z); }
