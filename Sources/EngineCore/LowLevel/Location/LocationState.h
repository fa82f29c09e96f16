#pragma once

namespace Corvane::EngineCore {

// The location and heading record of the platform layer. Until the location services land
// it stays at its "unknown" defaults: coordinates 0, accuracies -1.
class LocationState {
public:
    LocationState();
    ~LocationState();
    LocationState(const LocationState&) = delete;
    LocationState& operator=(const LocationState&) = delete;

    void Update();

    float GetLatitude() const { return latitude; }
    float GetLongitude() const { return longitude; }
    float GetAltitude() const { return altitude; }
    float GetHorizontalAccuracy() const { return horizontalAccuracy; }
    float GetVerticalAccuracy() const { return verticalAccuracy; }

private:
    void ResetToDefaults();

    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = -1.0f;
    float verticalAccuracy = -1.0f;
};

} // namespace Corvane::EngineCore
