#include "station/ui/digi_setup.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

std::string ownCall() { return "N0CALL-5"; }

TEST(DigiSetup, TheFieldsShowTheConfiguration) {
    Config cfg = defaultConfig();
    cfg.MyCall = "N0CALL";
    cfg.DigiCall = "  ";
    EXPECT_EQ(digiCallShown(cfg), "N0CALL");
    cfg.DigiCall = "N0TST-1";
    EXPECT_EQ(digiCallShown(cfg), "N0TST-1");
    cfg.DigiDupeSeconds = 45;
    EXPECT_EQ(digiHoldOffText(cfg), "45 sec");
}

TEST(DigiSetup, SaveChecksAndReportsTheNewState) {
    struct Case {
        DigiFields fields;
        const char* error;  // or the monitor line
        const char* call;
    };
    const std::vector<Case> cases = {
        {{"WIDE1-1 FILL-IN", "", "2", "30 sec"}, "DIGI: WIDE1-1 FILL-IN call=N0CALL-5 max=2 dupe=30s", "N0CALL-5"},
        {{"WIDE1/WIDE2 NEW-N", " n0tst-1 ", "1", "60 sec"}, "DIGI: WIDE1/WIDE2 NEW-N call=N0TST-1 max=1 dupe=60s",
         "N0TST-1"},
        // Off: the callsign is kept as typed, upper-cased, whatever it is.
        {{"OFF", "not a call!", "2", "10 sec"}, "DIGI: OFF", "NOT A CALL!"},
        {{"OFF", "", "2", "10 sec"}, "DIGI: OFF", ""},
        // A holdoff without a number reads as 30 s.
        {{"WIDE1-1 FILL-IN", "N0TST", "2", ""}, "DIGI: WIDE1-1 FILL-IN call=N0TST max=2 dupe=30s", "N0TST"},
        {{"WIDE1-1 FILL-IN", "N0TST-16", "2", "30 sec"}, "Digipeater callsign: invalid SSID", nullptr},
        {{"WIDE1-1 FILL-IN", "TOOLONG1", "2", "30 sec"}, "Digipeater callsign: callsign must be 1-6 characters",
         nullptr},
        {{"WIDE1-1 FILL-IN", "N0TST", "3", "30 sec"}, "Maximum WIDE hops must be 1 or 2", nullptr},
        {{"WIDE1-1 FILL-IN", "N0TST", "", "30 sec"}, "Maximum WIDE hops must be 1 or 2", nullptr},
        {{"WIDE1-1 FILL-IN", "N0TST", "2", "9 sec"}, "Duplicate holdoff must be 10 to 120 seconds", nullptr},
        {{"WIDE1-1 FILL-IN", "N0TST", "2", "121 sec"}, "Duplicate holdoff must be 10 to 120 seconds", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.Mode + "|" + c.fields.Call + "|" + c.fields.MaxHops + "|" + c.fields.HoldOff);
        Result<DigiSettings> s = checkDigiFields(c.fields, ownCall);
        if (c.call == nullptr) {
            EXPECT_EQ(s.Err.message(), c.error);
            continue;
        }
        ASSERT_TRUE(s.ok()) << s.Err.message();
        EXPECT_EQ(digiStateLine(s.Value), c.error);
        EXPECT_EQ(s.Value.Call, c.call);
        Config cfg = defaultConfig();
        applyDigiSettings(cfg, s.Value);
        EXPECT_EQ(cfg.DigiMode, c.fields.Mode);
        EXPECT_EQ(cfg.DigiCall, c.call);
    }
}

}  // namespace
}  // namespace qav
