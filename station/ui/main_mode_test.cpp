#include "station/ui/main_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace qav {
namespace {

TEST(MainMode, SendAndPTTLabelFollowModeKeyingAndTransmitter) {
    struct Case {
        const char* mode;
        const char* keying;
        bool own;   // the station's own transmission waits or runs
        bool busy;  // a transmission has the transmitter
        bool enabled;
        const char* caption;
        const char* ptt;  // nullptr: left as the transmitting side set it
    };
    const std::vector<Case> cases = {
        {"PACKET", "VOX", false, false, true, "SEND", "PTT: IDLE"},
        {"APRS", "EXTERNAL INTERFACE", false, false, true, "SEND POSITION", "PTT: IDLE"},
        {"MONITOR", "VOX", false, false, false, "SEND", "PTT: RX ONLY"},
        {"MONITOR", "HAMLIB PTT", true, true, false, "SEND", "PTT: RX ONLY"},
        {"PACKET", "RECEIVE ONLY", false, false, false, "SEND", "PTT: IDLE"},
        {"APRS", "RECEIVE ONLY", false, false, false, "SEND POSITION", "PTT: IDLE"},
        {"PACKET", "HAMLIB PTT", true, true, false, "SEND", nullptr},
        {"APRS", "VOX", true, true, false, "SEND POSITION", nullptr},
        // SEND pressed while a client burst is on the air: it waits its turn.
        {"PACKET", "VOX", true, false, false, "SEND", "PTT: IDLE"},
        // A digipeat or a client burst on the air leaves SEND open.
        {"PACKET", "VOX", false, true, true, "SEND", nullptr},
        // Exact comparisons: another spelling is not MONITOR or APRS.
        {"monitor", "VOX", false, false, true, "SEND", "PTT: IDLE"},
        {"aprs", "receive only", false, false, true, "SEND", "PTT: IDLE"},
    };
    for (const Case& c : cases) {
        MainModeView v = mainModeView(c.mode, c.keying, c.own, c.busy);
        const std::string at =
            std::string(c.mode) + "/" + c.keying + (c.own ? "/own" : "") + (c.busy ? "/busy" : "");
        EXPECT_EQ(v.SendEnabled, c.enabled) << at;
        EXPECT_EQ(v.SendCaption, c.caption) << at;
        if (c.ptt) EXPECT_EQ(v.PTTLabel, std::optional<std::string>(c.ptt)) << at;
        else EXPECT_FALSE(v.PTTLabel.has_value()) << at;
    }
}

TEST(MainMode, GPSAndPositionLabels) {
    EXPECT_EQ(gpsLabelText("MANUAL / FIXED", "GPS: NO PORT", true), "GPS: OFF");
    EXPECT_EQ(gpsLabelText("GPS", "GPS: NO PORT", true), "GPS: NO PORT");
    EXPECT_EQ(gpsLabelText("GPS", "", true), "GPS: FIX");
    EXPECT_EQ(gpsLabelText("GPS", "", false), "GPS: NO FIX");
    EXPECT_EQ(posLabelText(std::nullopt), "POS: --,--");
    EXPECT_EQ(posLabelText(LatLon{49.058333, -72.029167}), "POS: 49.05833,-72.02917");
    EXPECT_EQ(posLabelText(LatLon{-33.9, 151.2}), "POS: -33.90000,151.20000");
}

TEST(MainMode, CapturedFieldsAreTrimmedAndUpperCased) {
    EXPECT_EQ(captureCallText("  n0call-7 \t"), "N0CALL-7");
    EXPECT_EQ(captureCallText("\xC2\xA0w1aw\xE3\x80\x80"), "W1AW");  // no-break and ideographic spaces
    EXPECT_EQ(captureCallText("   "), "");
    EXPECT_EQ(capturePathText(" k1abc-1,wide2-1 "), "K1ABC-1,WIDE2-1");
    EXPECT_EQ(capturePathText(""), "DIRECT");
    EXPECT_EQ(capturePathText(" \r\n"), "DIRECT");
}

}  // namespace
}  // namespace qav
