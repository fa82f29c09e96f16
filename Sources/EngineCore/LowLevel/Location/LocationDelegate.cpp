#include "EngineCore/LowLevel/Location/LocationDelegate.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace Corvane::EngineCore {

namespace {

// The delegate over its location manager: the manager holds a position from the moment its
// updates start; its heading arrives the same way when the hardware has one.
struct Delegate {
    LocationSettings settings;
    bool updatingLocation = false;
    bool updatingHeading = false;
    bool headingAvailable = false;
    float lastKnownMagneticHeading = -1.0f;
    float lastKnownTrueHeading = -1.0f;
};

std::mutex settingsLock;
LocationSettings configured;
std::unique_ptr<Delegate> delegate;

} // namespace

void LocationDelegate_Configure(const LocationSettings& settings)
{
    std::lock_guard<std::mutex> guard(settingsLock);
    configured = settings;
}

bool LocationDelegate_Create(bool& headingAvailable)
{
    if (delegate != nullptr)
        return true;
    LocationSettings settings;
    {
        std::lock_guard<std::mutex> guard(settingsLock);
        settings = configured;
    }
    // Location services are disabled unless a provider gives a position.
    if (std::strcmp(settings.provider, "fixed") != 0)
        return false;
    delegate = std::make_unique<Delegate>();
    delegate->settings = settings;
    delegate->headingAvailable = settings.magneticHeading >= 0.0f || settings.trueHeading >= 0.0f;
    headingAvailable = delegate->headingAvailable;
    return true;
}

void LocationDelegate_Release() { delegate.reset(); }

bool LocationDelegate_EnableLocation(bool enable)
{
    if (delegate == nullptr)
        return false;
    delegate->updatingLocation = enable;
    return true;
}

bool LocationDelegate_EnableHeading(bool enable)
{
    if (delegate == nullptr || !delegate->headingAvailable)
        return false;
    delegate->updatingHeading = enable;
    if (enable) {
        delegate->lastKnownMagneticHeading = delegate->settings.magneticHeading;
        delegate->lastKnownTrueHeading = delegate->settings.trueHeading;
    }
    return true;
}

void LocationDelegate_Read(float& latitude, float& longitude, float& altitude, float& magneticHeading,
                           float& trueHeading)
{
    if (delegate == nullptr)
        return;
    // The fixed manager has its location once updates have been started.
    if (delegate->updatingLocation) {
        latitude = delegate->settings.latitude;
        longitude = delegate->settings.longitude;
        altitude = delegate->settings.altitude;
    }
    if (delegate->headingAvailable) {
        magneticHeading = delegate->lastKnownMagneticHeading;
        trueHeading = delegate->lastKnownTrueHeading;
    }
}

} // namespace Corvane::EngineCore
