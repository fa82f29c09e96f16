/*
 * Checks how LocationState turns the configured location provider into values a game can read. A
 * test may first set a provider through LocationDelegate_Configure, then asks a fresh state for
 * support, switches location or heading updates on or off, and calls Update to see what the fields
 * hold. The configuration outlives the state, so the fixture puts the default settings back after
 * each test; otherwise a fixed provider would leak into the next one.
 */
#include "EngineCore/LowLevel/Location/LocationDelegate.h"
#include "EngineCore/LowLevel/Location/LocationState.h"

#include <gtest/gtest.h>

using Corvane::EngineCore::LocationDelegate_Configure;
using Corvane::EngineCore::LocationSettings;
using Corvane::EngineCore::LocationState;

namespace {

struct Values {
    float latitude, longitude, altitude, magnetic, trueHeading;
};

// Failures are reported at the lines in here, not at the caller, so the text has to tell which
// step went wrong.
void ExpectValues(const LocationState& state, Values v, const char* what)
{
    EXPECT_FLOAT_EQ(state.latitude, v.latitude) << what;
    EXPECT_FLOAT_EQ(state.longitude, v.longitude) << what;
    EXPECT_FLOAT_EQ(state.altitude, v.altitude) << what;
    EXPECT_FLOAT_EQ(state.magneticHeading, v.magnetic) << what;
    EXPECT_FLOAT_EQ(state.trueHeading, v.trueHeading) << what;
}

class LocationStateTest : public ::testing::Test {
protected:
    void TearDown() override { LocationDelegate_Configure(LocationSettings{}); }
    // Passing -1 for both headings gives a provider that supports location but not heading.
    void Fixed(float magnetic, float trueHeading)
    {
        LocationSettings settings;
        settings.provider = "fixed";
        settings.latitude = 48.5f;
        settings.longitude = 2.25f;
        settings.altitude = 35.0f;
        settings.magneticHeading = magnetic;
        settings.trueHeading = trueHeading;
        LocationDelegate_Configure(settings);
    }
};

} // namespace

TEST_F(LocationStateTest, WithoutAProviderNothingIsSupported)
{
    LocationState state;
    state.Update();
    ExpectValues(state, {0, 0, 0, -1, -1}, "before any call");
    // Update alone does not look up support; the first support query does, and sets probed.
    EXPECT_FALSE(state.probed);
    EXPECT_FALSE(state.AreLocationUpdatesSupported());
    EXPECT_TRUE(state.probed);
    // A refused request returns false and leaves the service off, so the Update below still yields
    // the starting values.
    EXPECT_FALSE(state.EnableLocationUpdates(true));
    EXPECT_FALSE(state.EnableHeadingUpdates(true));
    EXPECT_FALSE(state.locationEnabled);
    state.Update();
    ExpectValues(state, {0, 0, 0, -1, -1}, "disabled services");
}

TEST_F(LocationStateTest, EnabledUpdatesCopyTheProviderEachFrame)
{
    Fixed(10.0f, 12.5f);
    LocationState state;
    EXPECT_TRUE(state.AreHeadingUpdatesSupported());
    // Heading only: the location is copied as well once the manager has one; it has none yet.
    EXPECT_TRUE(state.EnableHeadingUpdates(true));
    state.Update();
    ExpectValues(state, {0, 0, 0, 10.0f, 12.5f}, "heading only, no fix");
    EXPECT_TRUE(state.EnableLocationUpdates(true));
    EXPECT_TRUE(state.EnableHeadingUpdates(false));
    EXPECT_FALSE(state.headingEnabled);
    state.Update();
    // Heading is off by now, yet 10 and 12.5 stay: while one service is enabled, Update does not
    // reset the other's values.
    ExpectValues(state, {48.5f, 2.25f, 35.0f, 10.0f, 12.5f}, "location on");
    EXPECT_TRUE(state.EnableLocationUpdates(false)) << "disabling reports that the request was taken";
    EXPECT_FALSE(state.locationEnabled);
    state.Update();
    ExpectValues(state, {0, 0, 0, -1, -1}, "both off: reset at the next frame");
    state.Shutdown();
    EXPECT_FALSE(state.probed);
    EXPECT_FALSE(state.locationSupported);
}

TEST_F(LocationStateTest, HeadingWithoutHardwareIsRefused)
{
    Fixed(-1.0f, -1.0f);
    LocationState state;
    EXPECT_TRUE(state.AreLocationUpdatesSupported());
    EXPECT_FALSE(state.AreHeadingUpdatesSupported());
    EXPECT_FALSE(state.EnableHeadingUpdates(true));
    EXPECT_FALSE(state.headingEnabled);
    EXPECT_TRUE(state.EnableLocationUpdates(true));
    state.Update();
    ExpectValues(state, {48.5f, 2.25f, 35.0f, -1, -1}, "location without heading");
}
