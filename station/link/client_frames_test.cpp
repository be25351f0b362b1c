#include "station/link/client_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/link/tnc_test_frames.h"

namespace qav {
namespace {

using tnc_test::frameWith;
using tnc_test::uiFrame;

TEST(ClientFrameLineTest, UIFramesReadAsHeardOthersAsTheReceiveCodeNamesThem) {
    struct Case {
        const char* name;
        Bytes frame;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"UI", uiFrame("N0CALL-7", "APRS", "WIDE1-1,WIDE2-1", "!4903.50N/07201.75W-"),
         "N0CALL-7>APRS,WIDE1-1,WIDE2-1: !4903.50N/07201.75W-"},
        {"repeated UI", frameWith("N0CALL", "APRS", 0x03, {0xF0, 'h', 'i'}, true, {"W1AW-1*", "WIDE2-1"}),
         "N0CALL>APRS,W1AW-1*,WIDE2-1: hi"},
        {"SABM", frameWith("N0CALL", "W1AW", 0x3F, {}), "N0CALL>W1AW: <SABM cmd P>"},
        {"I", frameWith("N0CALL", "W1AW", 0x00, {0xF0, 'x'}), "N0CALL>W1AW: <I cmd S0 R0 pid F0>x"},
    };
    for (const Case& c : cases) EXPECT_EQ(clientFrameLine(c.frame), c.line) << c.name;
}

}  // namespace
}  // namespace qav
