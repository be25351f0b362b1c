/*
 * Checks how the station's position is chosen and how it is written as a report. Configurations
 * and fixes are built by two small helpers and go through positionFrom, which also serves as the
 * way to the parsing of manual coordinates. The report is tested on its own with aprsPos, for its
 * text and its refusals, and then through positionReport, where a refusal must reach the log.
 */
#include "station/gps/position.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "station/fake_events.h"

namespace qav {
namespace {

// Coordinates go in as raw text, unchecked, because positionFrom is what reads and judges them.
Config withSource(const std::string& source, const std::string& lat, const std::string& lon) {
    Config c = defaultConfig();
    c.PositionSource = source;
    c.ManualLat = lat;
    c.ManualLon = lon;
    return c;
}

// Sets Valid directly instead of letting a fix grow old. Time stamps and motion keep their
// defaults, as positionFrom reads only Valid, Lat and Lon.
GPSFix fix(bool valid, double lat, double lon) {
    GPSFix f;
    f.Valid = valid;
    f.Lat = lat;
    f.Lon = lon;
    return f;
}

TEST(StationPosition, SourceDecidesBetweenFixAndManualCoordinates) {
    const GPSFix good = fix(true, 48.1173, 11.516667);
    // An aged fix keeps its numbers but is not valid.
    const GPSFix aged = fix(false, 48.1173, 11.516667);
    struct Case {
        const char* source;
        GPSFix fix;
        bool available;
        double lat, lon;
    };
    // The fix and the manual coordinates lie far apart, so the numbers tell which of them was
    // taken.
    const std::vector<Case> cases = {
        {"GPS", good, true, 48.1173, 11.516667},
        {"GPS", aged, false, 0, 0},  // the manual coordinates are not consulted
        {"GPS + MANUAL BACKUP", good, true, 48.1173, 11.516667},
        {"GPS + MANUAL BACKUP", aged, true, -33.8568, 151.2153},
        {"MANUAL / FIXED", good, true, -33.8568, 151.2153},
        {"manual / fixed", good, true, -33.8568, 151.2153},  // any other text is manual
        {"", aged, true, -33.8568, 151.2153},
    };
    for (const Case& c : cases) {
        // The blanks around the longitude are deliberate: they must be trimmed before the number
        // is read.
        StationPosition p = positionFrom(withSource(c.source, "-33.8568", " 151.2153 "), c.fix);
        EXPECT_EQ(p.Available, c.available) << c.source;
        // Without Available the coordinates carry no meaning, so they are not compared.
        if (!p.Available) continue;
        EXPECT_DOUBLE_EQ(p.Lat, c.lat) << c.source;
        EXPECT_DOUBLE_EQ(p.Lon, c.lon) << c.source;
    }
}

// One bad coordinate voids the pair. "1e1" would be 10 and in range, but its form is refused
// before the value is looked at. "12." passes here, although nmeaCoord refuses a point with no
// digits after it.
TEST(StationPosition, ManualCoordinatesWithinTheirRanges) {
    struct Case {
        const char* lat;
        const char* lon;
        bool available;
    };
    // A hand-edited file gets the APRS / GPS dialog's rule: plain decimal
    // degrees, no exponent.
    const std::vector<Case> cases = {
        {"90", "-180", true},       {"-90", "180", true},        {"0", "0", true},
        {"\t45.5 ", " -0.25\r", true}, {"+12.5", "-.5", true},     {"+12.", "7.", true},
        {"4.55e1", "0", false},     {"0", "1E2", false},         {"1e1", "1e1", false},
        {"90.000001", "0", false},  {"0", "-180.0001", false},   {"-91", "0", false},
        {"0", "181", false},        {"", "0", false},            {"   ", "0", false},
        {"0", "", false},           {"nan", "0", false},         {"0", "NaN", false},
        {"inf", "0", false},        {"0", "-infinity", false},   {"0x10", "0", false},
        {"12,5", "0", false},       {"12.5N", "0", false},       {"1e400", "0", false},
        {".", "0", false},          {"-", "0", false},           {"1.2.3", "0", false},
        {"--1", "0", false},        {"4 5", "0", false},
    };
    for (const Case& c : cases) {
        // The empty fix plays no part, since this source goes straight to the manual coordinates.
        StationPosition p = positionFrom(withSource("MANUAL / FIXED", c.lat, c.lon), GPSFix{});
        EXPECT_EQ(p.Available, c.available) << "\"" << c.lat << "\", \"" << c.lon << "\"";
    }
}

TEST(APRSPosition, Report) {
    struct Case {
        double lat, lon;
        const char* report;
    };
    // Traced for -33.8568: 33 whole degrees leave 0.8568 * 60 = 51.408 minutes, printed as 51.41,
    // and the sign becomes "S". For 12.9999 the minutes are 59.994 and print as 59.99, so nothing
    // carries, while 89.999999 rounds to 60.00 and becomes 90 degrees. Zero counts as "N" and "E".
    const std::vector<Case> cases = {
        {-33.8568, 151.2153, "!3351.41S/15112.92E>"},
        {0.5, -0.25, "!0030.00N/00015.00W>"},
        {0, 0, "!0000.00N/00000.00E>"},
        {48.1173, 11.516667, "!4807.04N/01131.00E>"},
        {44.999999, -44.999999, "!4500.00N/04500.00W>"},  // 59.99994 minutes carry
        {-0.0001, 0.0001, "!0000.01S/00000.01E>"},
        {90, -180, "!9000.00N/18000.00W>"},
        {-90, 180, "!9000.00S/18000.00E>"},
        {89.999999, 179.999999, "!9000.00N/18000.00E>"},
        {-89.99999, -179.99999, "!9000.00S/18000.00W>"},
        {12.9999, 7.99991, "!1259.99N/00759.99E>"},
    };
    for (const Case& c : cases) {
        const Result<std::string> r = aprsPos(c.lat, c.lon);
        ASSERT_TRUE(r.ok()) << c.lat << ", " << c.lon << ": " << r.Err.message();
        EXPECT_EQ(r.Value, c.report) << c.lat << ", " << c.lon;
        // The width is fixed: 7 characters of latitude, 8 of longitude, two hemisphere letters,
        // and "!", "/" and ">".
        EXPECT_EQ(r.Value.size(), 20u);
    }
}

// A position beyond the poles or the date line has no report: its degrees
// would not fit their field, and a huge one cannot even be counted.
TEST(APRSPosition, RefusesAPositionOutOfRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lat, lon;
        const char* error;
    };
    // The limit applies to the value, not to its printed form: -90.000001 would round to 9000.00S
    // and is refused all the same. The check has to come before the degrees are cut to an int,
    // because that conversion is undefined for 1e300.
    const std::vector<Case> cases = {
        {100, 11.5, "no position report: the latitude lies outside -90..90"},
        {-90.000001, 0, "no position report: the latitude lies outside -90..90"},
        {48.1, 180.5, "no position report: the longitude lies outside -180..180"},
        {0, -1e300, "no position report: the longitude lies outside -180..180"},
        {1e300, 0, "no position report: the latitude lies outside -90..90"},
        {nan, 0, "no position report: the latitude lies outside -90..90"},
        {0, -inf, "no position report: the longitude lies outside -180..180"},
    };
    for (const Case& c : cases) {
        const Result<std::string> r = aprsPos(c.lat, c.lon);
        EXPECT_FALSE(r.ok()) << c.lat << ", " << c.lon << " gave " << r.Value;
        EXPECT_EQ(r.Err.message(), c.error);
    }
}

// A position that is not available gives no report and no log entry, while one that aprsPos
// refuses is logged.
TEST(APRSPosition, AReportOnlyForAPositionThatHasOne) {
    FakeEvents told;
    EXPECT_EQ(positionReport(StationPosition{}, told), std::nullopt);
    EXPECT_EQ(positionReport(StationPosition{true, -33.8568, 151.2153}, told), "!3351.41S/15112.92E>");
    EXPECT_EQ(positionReport(StationPosition{true, 100, 11.5}, told), std::nullopt);
    // Comparing the whole list shows that the first two calls logged nothing.
    EXPECT_EQ(told.logs(), std::vector<std::string>{"no position report: the latitude lies outside -90..90"});
}

}  // namespace
}  // namespace qav
