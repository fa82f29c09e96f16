#include "EngineCore/LowLevel/Core/Timer.h"

#include <gtest/gtest.h>

using namespace Corvane::EngineCore;

namespace {

Timer::WallTime fakeNow{};

Timer::WallTime ReadFakeClock()
{
    return fakeNow;
}

class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakeNow = {1000, 0};
        Timer::SetClock(&ReadFakeClock);
    }
    void TearDown() override { Timer::SetClock(nullptr); }
};

} // namespace

TEST_F(TimerTest, UpdateMeasuresFromTheLastReset)
{
    Timer timer;
    EXPECT_EQ(timer.GetElapsed(), 0.0f);

    fakeNow = {1000, 500000};
    EXPECT_FLOAT_EQ(timer.Update(), 0.5f);
    fakeNow = {1001, 500000};
    EXPECT_FLOAT_EQ(timer.Update(), 1.5f); // the start did not move
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 1.5f);

    timer.Reset();
    EXPECT_EQ(timer.GetElapsed(), 0.0f);
    fakeNow = {1001, 750000};
    EXPECT_FLOAT_EQ(timer.Update(), 0.25f);
}

TEST_F(TimerTest, UpdateIsNeverBelowTheMinimum)
{
    Timer timer;
    EXPECT_EQ(timer.Update(), 1e-10f); // no time has passed

    fakeNow = {999, 0}; // the wall clock was set back
    EXPECT_EQ(timer.Update(), 1e-10f);
}

TEST_F(TimerTest, MicrosecondsCarryAcrossASecond)
{
    fakeNow = {1000, 999999};
    Timer timer;
    fakeNow = {1001, 1};
    EXPECT_NEAR(timer.Update(), 2e-6, 1e-9);
}

TEST(Timer, SystemClockAdvances)
{
    Timer timer;
    const Timer::WallTime start = Timer::ReadClock();
    Timer::WallTime now = start;
    while (now.seconds == start.seconds && now.microseconds == start.microseconds)
    {
        now = Timer::ReadClock();
    }
    EXPECT_GT(timer.Update(), 0.0f);
}

// A timer on the system clock keeps real time while the injected clock jumps ahead (a stepped
// game clock): ten game seconds later it has measured well under one.
TEST_F(TimerTest, ASystemClockTimerIgnoresTheInjectedClock)
{
    Timer game;
    Timer real(true);
    fakeNow = {1010, 0};
    EXPECT_FLOAT_EQ(game.Update(), 10.0f);
    EXPECT_LT(real.Update(), 1.0f);
}
