#pragma once

namespace Corvane::EngineCore {

// The kernel's record of the device's last known position and heading, read by the system
// script and native functions. Nothing is asked of the platform until a query or an enable call
// probes it; while location or heading updates are on, Update copies the platform's values once
// per kernel frame, and with both off the values rest at 0, 0, 0 and -1, -1.
class LocationState {
public:
    LocationState();
    ~LocationState();
    LocationState(const LocationState&) = delete;
    LocationState& operator=(const LocationState&) = delete;

    bool AreLocationUpdatesSupported();
    bool AreHeadingUpdatesSupported();
    // True when the platform took the request.
    bool EnableLocationUpdates(bool enable);
    bool EnableHeadingUpdates(bool enable);
    void Update();
    void Shutdown();

    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float magneticHeading = -1.0f;
    float trueHeading = -1.0f;
    bool probed = false;
    bool locationSupported = false;
    bool headingSupported = false;
    bool locationEnabled = false;
    bool headingEnabled = false;

private:
    void Probe();
};

} // namespace Corvane::EngineCore
