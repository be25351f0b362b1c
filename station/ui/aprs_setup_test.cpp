#include "station/ui/aprs_setup.h"

#include <gtest/gtest.h>

#include <vector>

namespace qav {
namespace {

AprsFields fields(const std::string& lat, const std::string& lon) {
    AprsFields f;
    f.PositionSource = "GPS + MANUAL BACKUP";
    f.ManualLat = lat;
    f.ManualLon = lon;
    f.GPSCOM = " 3 ";
    f.GPSBaud = "9600";
    f.BeaconMode = "ADAPTIVE";
    f.FixedInterval = "5 min";
    f.APRSComment = "  QAV on the road  ";
    return f;
}

TEST(AprsSetup, CoordinatesMustBePlainDecimalsInRange) {
    struct Case {
        const char* lat;
        const char* lon;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"90", "-180", true},     {"-90", "180", true},     {"", "", true},          {"  ", "\t", true},
        {" 45.5 ", " -7.25 ", true}, {"+12.", "-.5", true},  {"0", "0", true},
        {"90.0001", "0", false},  {"-90.5", "0", false},    {"0", "180.5", false},   {"0", "-181", false},
        {"45", "", false},        {"", "7", false},         {"nan", "0", false},     {"0", "NaN", false},
        {"inf", "0", false},      {"0", "-Infinity", false}, {"1e1", "0", false},    {"0", "1E2", false},
        {"0x1A", "0", false},     {"12,5", "0", false},     {".", "0", false},       {"-", "0", false},
        {"1.2.3", "0", false},    {"--1", "0", false},      {"4 5", "0", false},     {"45°", "0", false},
    };
    for (const Case& c : cases) {
        Error err = checkAprsFields(fields(c.lat, c.lon));
        EXPECT_EQ(!err, c.ok) << "\"" << c.lat << "\", \"" << c.lon << "\"";
        if (err) {
            EXPECT_EQ(err.message(), kManualCoordinatesError);
        }
    }
}

TEST(AprsSetup, FieldsBecomeTheConfiguration) {
    Config cfg = defaultConfig();
    applyAprsFields(cfg, fields(" 39.123457 ", "-94.500000\t"));
    EXPECT_EQ(cfg.PositionSource, "GPS + MANUAL BACKUP");
    EXPECT_EQ(cfg.ManualLat, "39.123457");
    EXPECT_EQ(cfg.ManualLon, "-94.500000");
    EXPECT_EQ(cfg.GPSCOM, "COM3");
    EXPECT_EQ(cfg.GPSBaud, 9600);
    EXPECT_EQ(cfg.BeaconMode, "ADAPTIVE");
    EXPECT_EQ(cfg.FixedInterval, "5 min");
    EXPECT_EQ(cfg.APRSComment, "  QAV on the road  ");

    AprsFields odd = fields("", "");
    odd.GPSBaud = "fast";
    odd.GPSCOM = "";
    applyAprsFields(cfg, odd);
    EXPECT_EQ(cfg.ManualLat, "");
    EXPECT_EQ(cfg.ManualLon, "");
    EXPECT_EQ(cfg.GPSCOM, "");
    EXPECT_EQ(cfg.GPSBaud, 0);
}

TEST(AprsSetup, UseGPSAsManualFormatsSixDecimals) {
    GPSFix fix;
    fix.Valid = true;
    fix.Lat = 39.1234567;
    fix.Lon = -94.5;
    ManualText t = manualTextFromFix(fix);
    EXPECT_EQ(t.Lat, "39.123457");
    EXPECT_EQ(t.Lon, "-94.500000");
    // What it fills in passes the dialog's own check.
    EXPECT_FALSE(checkAprsFields(fields(t.Lat, t.Lon)));
}

}  // namespace
}  // namespace qav
