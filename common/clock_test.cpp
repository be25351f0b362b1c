/*
 * Checks the fake clock's arithmetic, then how a stop signal ends waits on the fake and the real
 * clock.
 */
#include "common/clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/fake_clock.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

TEST(ClockTest, AFakeClockMovesOnlyWhenToldOrSleptOnAndItsCalendarMovesAlong) {
    FakeClock clock;
    const SteadyTime t0 = clock.now();
    const WallTime w0 = clock.wallNow();
    clock.sleep(80ms);
    clock.advance(120s);
    EXPECT_EQ(clock.now() - t0, 120s + 80ms);
    EXPECT_EQ(clock.wallNow() - w0, 120s + 80ms);
    clock.shiftWall(-1h);
    EXPECT_EQ(clock.now() - t0, 120s + 80ms);
    EXPECT_EQ(clock.wallNow() - w0, 120s + 80ms - 1h);
    // Only the sleep of 80 ms is recorded; the advance moved the time without counting as one.
    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{80ms}));
}

TEST(ClockTest, AWaitEndsEarlyOnlyForAStopSignal) {
    FakeClock clock;
    StopSignal stop;
    const SteadyTime t0 = clock.now();
    EXPECT_FALSE(clock.waitFor(2500ms, stop));
    EXPECT_EQ(clock.now() - t0, 2500ms);
    stop.give();
    // The stop was given before this wait, so it returns at once and the time stays 2500 ms after
    // t0.
    EXPECT_TRUE(clock.waitFor(2500ms, stop));
    EXPECT_EQ(clock.now() - t0, 2500ms);

    // The real clock: a stop given from another thread ends an hour's wait.
    SystemClock system;
    StopSignal real;
    // The stop may come before or after the wait begins; both orders must return true, because the
    // flag stays set.
    std::thread giver([&] { real.give(); });
    EXPECT_TRUE(system.waitFor(std::chrono::hours(1), real));
    giver.join();
    StopSignal never;
    EXPECT_FALSE(system.waitFor(1ms, never));
}

}  // namespace
}  // namespace qav
