#include "station/gps/beacon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qav {
namespace {

using namespace std::chrono_literals;
using std::chrono::minutes;
using std::chrono::seconds;

const SteadyTime kStart = SteadyTime(std::chrono::hours(7));

Config beaconing(const std::string& beaconMode, const std::string& interval = "10 min") {
    Config c = defaultConfig();
    c.Mode = "APRS";
    c.MyCall = "Q0ZZZ-9";
    c.BeaconMode = beaconMode;
    c.FixedInterval = interval;
    return c;
}

GPSFix moving(double knots, double course) {
    GPSFix f;
    f.Valid = true;
    f.Lat = 45;
    f.Lon = 7;
    f.SpeedKnots = knots;
    f.Course = course;
    return f;
}

BeaconRecord sentAt(SteadyTime t, double course = 0) { return BeaconRecord{t, course}; }

TEST(IntervalDuration, FirstWordInMinutes) {
    struct Case {
        const char* text;
        minutes want;
    };
    for (const Case& c : {Case{"1 min", minutes(1)}, Case{"2 min", minutes(2)}, Case{"30 min", minutes(30)},
                          Case{"5", minutes(5)}, Case{" 7\tminutes", minutes(7)}, Case{"45 sec", minutes(45)},
                          Case{"", minutes(10)}, Case{"min", minutes(10)}, Case{"0 min", minutes(10)},
                          Case{"-5 min", minutes(10)}, Case{"1.5 min", minutes(10)},
                          Case{"99999999999999999999 min", minutes(10)}, Case{"153722867 min", minutes(153722867)},
                          Case{"153722868 min", minutes(10)}})
        EXPECT_EQ(intervalDuration(c.text), c.want) << c.text;
}

TEST(BeaconDue, NeverWhenTheStationMustNotBeacon) {
    struct Case {
        const char* what;
        Config cfg;
        bool busy;
    };
    Config packet = beaconing("FIXED INTERVAL");
    packet.Mode = "PACKET";
    Config monitor = beaconing("ADAPTIVE");
    monitor.Mode = "MONITOR";
    Config lowerMode = beaconing("ADAPTIVE");
    lowerMode.Mode = "aprs";
    Config noCall = beaconing("FIXED INTERVAL");
    noCall.MyCall = "  \t";
    const std::vector<Case> cases = {
        {"packet", packet, false},         {"monitor", monitor, false},
        {"aprs in lower case", lowerMode, false}, {"off", beaconing("OFF"), false},
        {"busy", beaconing("FIXED INTERVAL"), true}, {"no call", noCall, false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(beaconDueAt(c.cfg, c.busy, BeaconRecord{}, moving(50, 0), kStart)) << c.what;
        EXPECT_FALSE(beaconDueAt(c.cfg, c.busy, sentAt(kStart - 1h), moving(50, 0), kStart)) << c.what;
    }
}

TEST(BeaconDue, FirstBeaconAtOnceThenTheFixedInterval) {
    for (const char* mode : {"FIXED INTERVAL", "ADAPTIVE", "anything else"})
        EXPECT_TRUE(beaconDueAt(beaconing(mode), false, BeaconRecord{}, GPSFix{}, kStart)) << mode;

    struct Case {
        const char* interval;
        std::chrono::milliseconds elapsed;
        bool due;
    };
    for (const Case& c : {Case{"2 min", 119s, false}, Case{"2 min", 119999ms, false}, Case{"2 min", 120s, true},
                          Case{"2 min", 121s, true}, Case{"", 599s, false}, Case{"", 600s, true},
                          Case{"30 min", 1799s, false}, Case{"30 min", 1800s, true}}) {
        // The fix plays no part in a fixed interval.
        EXPECT_EQ(beaconDueAt(beaconing("FIXED INTERVAL", c.interval), false, sentAt(kStart), moving(60, 180),
                              kStart + c.elapsed),
                  c.due)
            << c.interval << " after " << c.elapsed.count() << " ms";
    }
}

TEST(BeaconDue, AdaptiveBySpeedAndTurns) {
    const GPSFix noFix{};
    GPSFix aged = moving(60, 200);
    aged.Valid = false;
    struct Case {
        const char* what;
        GPSFix fix;
        double lastCourse;
        seconds elapsed;
        bool due;
    };
    const std::vector<Case> cases = {
        {"no fix, 14:59", noFix, 0, 899s, false},
        {"no fix, 15:00", noFix, 0, 900s, true},
        {"aged fix counts as none", aged, 0, 899s, false},
        {"stopped 0.9 kn, 14:59", moving(0.9, 0), 0, 899s, false},
        {"stopped 0.9 kn, 15:00", moving(0.9, 0), 0, 900s, true},
        {"exactly 1 kn, 4:59", moving(1, 0), 0, 299s, false},
        {"exactly 1 kn, 5:00", moving(1, 0), 0, 300s, true},
        {"9.9 kn, 5:00", moving(9.9, 0), 0, 300s, true},
        {"exactly 10 kn, 2:59", moving(10, 0), 0, 179s, false},
        {"exactly 10 kn, 3:00", moving(10, 0), 0, 180s, true},
        {"44.9 kn, 2:59", moving(44.9, 0), 0, 179s, false},
        {"exactly 45 kn, 1:59", moving(45, 0), 0, 119s, false},
        {"exactly 45 kn, 2:00", moving(45, 0), 0, 120s, true},
        // The turn rule: at least 60 s, 2 knots and 30 degrees.
        {"30 kn, turned 35 at 100 s", moving(30, 125), 90, 100s, true},
        {"30 kn, turned 20 at 100 s", moving(30, 110), 90, 100s, false},
        {"30 kn, turned 20 at 180 s", moving(30, 110), 90, 180s, true},
        {"30 kn, turned exactly 30", moving(30, 120), 90, 100s, true},
        {"30 kn, turned 29.9", moving(30, 119.9), 90, 100s, false},
        {"350 to 10 is 20 degrees", moving(30, 10), 350, 100s, false},
        {"350 to 30 is 40 degrees", moving(30, 30), 350, 100s, true},
        {"10 to 350 is 20 degrees", moving(30, 350), 10, 100s, false},
        {"a half turn", moving(30, 270), 90, 60s, true},
        {"turn within 59 s", moving(30, 270), 90, 59s, false},
        {"turn at exactly 60 s", moving(30, 200), 90, 60s, true},
        {"1.5 kn turned 90 at 70 s", moving(1.5, 180), 90, 70s, false},
        {"1.5 kn at 5:00", moving(1.5, 180), 90, 300s, true},
        {"exactly 2 kn turned 90 at 70 s", moving(2, 180), 90, 70s, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(beaconDueAt(beaconing("ADAPTIVE"), false, sentAt(kStart, c.lastCourse), c.fix, kStart + c.elapsed),
                  c.due)
            << c.what;
}

TEST(BeaconMemory, RecordsTimeAlwaysAndCourseOnlyFromAValidFix) {
    BeaconMemory memory;
    EXPECT_FALSE(memory.snapshot().LastBeacon.has_value());
    memory.record(kStart, moving(30, 125));
    EXPECT_EQ(memory.snapshot().LastBeacon, kStart);
    EXPECT_EQ(memory.snapshot().LastCourse, 125);
    GPSFix aged = moving(30, 300);
    aged.Valid = false;
    memory.record(kStart + 200s, aged);
    EXPECT_EQ(memory.snapshot().LastBeacon, kStart + 200s);
    EXPECT_EQ(memory.snapshot().LastCourse, 125);
}

// What the window's tick sees over time: a beacon the transmitter refuses
// (nothing recorded) is due again at the next tick, a busy transmitter
// holds it back, and a completed transmission (a manual SEND included)
// restarts the interval.
TEST(BeaconDue, TicksOnAStatedClock) {
    const Config cfg = beaconing("FIXED INTERVAL", "2 min");
    BeaconMemory memory;
    SteadyTime now = kStart;
    auto due = [&](bool busy = false) { return beaconDueAt(cfg, busy, memory.snapshot(), GPSFix{}, now); };
    EXPECT_TRUE(due());
    now += 1s;  // refused: asked again
    EXPECT_TRUE(due());
    EXPECT_FALSE(due(true));
    now += 1s;
    memory.record(now, GPSFix{});
    EXPECT_FALSE(due());
    now += 119s;
    EXPECT_FALSE(due());
    now += 1s;
    EXPECT_TRUE(due());
    EXPECT_TRUE(due());  // asking twice changes nothing
    now += 30s;
    memory.record(now, GPSFix{});  // a SEND that completed
    now += 119s;
    EXPECT_FALSE(due());
    now += 1s;
    EXPECT_TRUE(due());
}

// After a beacon failed at the audio or key stage: 30 s, doubled with each
// failure in a row, up to the interval the schedule keeps then.
TEST(BeaconRetryWait, DoublesFromThirtySecondsUpToTheInterval) {
    struct Case {
        int failures;
        seconds interval;
        seconds want;
    };
    for (const Case& c : {Case{1, 600s, 30s}, Case{2, 600s, 60s}, Case{3, 600s, 120s}, Case{4, 600s, 240s},
                          Case{5, 600s, 480s}, Case{6, 600s, 600s}, Case{7, 600s, 600s}, Case{1, 60s, 30s},
                          Case{2, 60s, 60s}, Case{3, 60s, 60s}, Case{4, 120s, 120s}, Case{1000000, 900s, 900s},
                          Case{1000000, seconds(minutes(153722867)), seconds(minutes(153722867))}})
        EXPECT_EQ(beaconRetryWait(c.failures, c.interval), c.want)
            << c.failures << " failures, interval " << c.interval.count() << " s";

    // The interval the wait grows to is the one the schedule keeps.
    EXPECT_EQ(beaconInterval(beaconing("FIXED INTERVAL", "5 min"), moving(60, 0)), 300s);
    EXPECT_EQ(beaconInterval(beaconing("ADAPTIVE"), moving(60, 0)), 120s);
    EXPECT_EQ(beaconInterval(beaconing("ADAPTIVE"), GPSFix{}), 900s);
}

// A failed beacon waits its time whatever the schedule says, a busy
// transmitter still holds it back after the wait, and a completed
// transmission forgets the failures: the next one waits 30 s again.
TEST(BeaconDue, AFailedBeaconWaitsAndASuccessForgetsTheFailures) {
    const Config cfg = beaconing("FIXED INTERVAL", "10 min");
    BeaconMemory memory;
    SteadyTime now = kStart;
    auto due = [&](bool busy = false) { return beaconDueAt(cfg, busy, memory.snapshot(), GPSFix{}, now); };
    ASSERT_TRUE(due());
    EXPECT_EQ(memory.noteFailure(now, 600s), 30s);
    now += 29s;
    EXPECT_FALSE(due());
    now += 1s;
    EXPECT_TRUE(due());
    EXPECT_FALSE(due(true));
    EXPECT_EQ(memory.noteFailure(now, 600s), 60s);
    now += 59s;
    EXPECT_FALSE(due());
    now += 1s;
    EXPECT_TRUE(due());

    memory.record(now, GPSFix{});
    EXPECT_EQ(memory.snapshot().Failures, 0);
    now += 599s;
    EXPECT_FALSE(due());
    now += 1s;
    ASSERT_TRUE(due());
    EXPECT_EQ(memory.noteFailure(now, 600s), 30s);
    now += 29s;
    EXPECT_FALSE(due());

    // A beacon that went out long ago still waits out a failure.
    memory.record(kStart - 24h, GPSFix{});
    EXPECT_EQ(memory.noteFailure(now, 600s), 30s);
    now += 10s;
    EXPECT_FALSE(due());
}

}  // namespace
}  // namespace qav
