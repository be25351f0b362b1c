#include "station/gps/gps_fix.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

using namespace std::chrono_literals;

const SteadyTime kT0 = SteadyTime(std::chrono::hours(3));

GPSFix fixSeenAt(SteadyTime seen) {
    GPSFix f;
    f.Valid = true;
    f.Lat = 48.1173;
    f.Lon = 11.516667;
    f.SpeedKnots = 22.4;
    f.Course = 84.4;
    f.Seen = seen;
    return f;
}

TEST(GPSState, AFixIsValidForTenSecondsOnTheMonotonicClock) {
    GPSState s;
    EXPECT_FALSE(s.current(kT0).Valid);  // nothing yet
    s.accept(fixSeenAt(kT0), false);
    struct Case {
        std::chrono::milliseconds age;
        bool valid;
    };
    for (const Case& c : {Case{0ms, true}, Case{9999ms, true}, Case{10000ms, true}, Case{10001ms, false},
                          Case{10500ms, false}, Case{3600000ms, false}}) {
        GPSFix f = s.current(kT0 + c.age);
        EXPECT_EQ(f.Valid, c.valid) << c.age.count();
        // The numbers stay when the fix has aged out.
        EXPECT_DOUBLE_EQ(f.Lat, 48.1173);
        EXPECT_DOUBLE_EQ(f.Course, 84.4);
    }
}

TEST(GPSState, StatusTextAndFixTogether) {
    GPSState s;
    EXPECT_EQ(s.status(), "");
    s.setStatus("GPS: NO FIX");
    EXPECT_EQ(s.status(), "GPS: NO FIX");
    s.accept(fixSeenAt(kT0), false);
    EXPECT_EQ(s.status(), "");  // an accepted sentence clears it
    s.setStatus("GPS: CONFIG ERR");
    EXPECT_TRUE(s.current(kT0).Valid);  // a status alone keeps the fix
    s.clearFix("GPS: PORT ERR");
    EXPECT_EQ(s.status(), "GPS: PORT ERR");
    GPSFix f = s.current(kT0);
    EXPECT_FALSE(f.Valid);
    EXPECT_EQ(f.Lat, 0);
    EXPECT_EQ(f.SpeedKnots, 0);
    EXPECT_EQ(f.Seen, SteadyTime{});
}

}  // namespace
}  // namespace qav
