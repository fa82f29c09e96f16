/*
 * Mirrors the platform delegate's position and heading into plain fields. Queries and enable calls
 * go through Probe, which creates the delegate once; Update then copies its values while either
 * kind of update is on. Shutdown releases the delegate and clears the flags, so a later query
 * probes afresh.
 */
#include "EngineCore/LowLevel/Location/LocationState.h"

#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Location/LocationDelegate.h"

namespace Corvane::EngineCore {

LocationState::LocationState() { ServiceTrace::Record("LocationState::LocationState"); }

LocationState::~LocationState()
{
    ServiceTrace::Record("LocationState::~LocationState");
    Shutdown();
}

void LocationState::Probe()
{
    if (probed)
        return;
    // The answer is kept even when it is no, so an unavailable platform is not asked again before
    // Shutdown.
    locationSupported = LocationDelegate_Create(headingSupported);
    probed = true;
}

bool LocationState::AreLocationUpdatesSupported()
{
    Probe();
    return locationSupported;
}

bool LocationState::AreHeadingUpdatesSupported()
{
    Probe();
    return headingSupported;
}

bool LocationState::EnableLocationUpdates(bool enable)
{
    Probe();
    if (!locationSupported)
        return locationEnabled;
    const bool accepted = LocationDelegate_EnableLocation(enable);
    // Turning updates off also returns true when accepted, while the enabled flag becomes false.
    locationEnabled = enable && accepted;
    return accepted;
}

bool LocationState::EnableHeadingUpdates(bool enable)
{
    Probe();
    if (!headingSupported)
        return headingEnabled;
    const bool accepted = LocationDelegate_EnableHeading(enable);
    headingEnabled = enable && accepted;
    return accepted;
}

void LocationState::Update()
{
    ServiceTrace::Record("LocationState::Update");
    if (!probed)
        return;
    if (locationEnabled || headingEnabled) {
        // With heading alone enabled, the delegate leaves the position fields untouched, so they
        // keep their previous values.
        LocationDelegate_Read(latitude, longitude, altitude, magneticHeading, trueHeading);
        return;
    }
    latitude = longitude = altitude = 0.0f;
    magneticHeading = trueHeading = -1.0f;
}

// The delegate is released whenever it was made: one left behind would outlive the kernel.
void LocationState::Shutdown()
{
    if (probed) {
        if (locationEnabled || headingEnabled) {
            LocationDelegate_EnableLocation(false);
            LocationDelegate_EnableHeading(false);
        }
        LocationDelegate_Release();
        locationSupported = headingSupported = locationEnabled = headingEnabled = false;
    }
    probed = false;
}

} // namespace Corvane::EngineCore
