#pragma once

// The platform side of the location record: one process-wide delegate over the location
// provider chosen at start-up. Linux has two: "none" (the default: location services are off)
// and "fixed" (a position, and a heading when one is given, from the player's settings).
namespace Corvane::EngineCore {

struct LocationSettings {
    // "none" or "fixed".
    const char* provider = "none";
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    // Below 0: no heading hardware.
    float magneticHeading = -1.0f;
    float trueHeading = -1.0f;
};

// Chooses the provider for the delegates created from now on.
void LocationDelegate_Configure(const LocationSettings& settings);
bool LocationDelegate_Create(bool& headingAvailable);
void LocationDelegate_Release();
bool LocationDelegate_EnableLocation(bool enable);
bool LocationDelegate_EnableHeading(bool enable);
void LocationDelegate_Read(float& latitude, float& longitude, float& altitude, float& magneticHeading,
                           float& trueHeading);

} // namespace Corvane::EngineCore
