#include "station/ui/monitor_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qav {
namespace {

std::u16string lines(size_t count, size_t length) {
    std::u16string out;
    for (size_t i = 0; i < count; ++i) {
        out.append(length - 2, static_cast<char16_t>(u'a' + i % 26));
        out += u"\r\n";
    }
    return out;
}

TEST(MonitorTrim, KeepsEverythingWhileItFits) {
    EXPECT_EQ(monitorDropCount(u"", 10), 0u);
    std::u16string text = lines(1024, 256);  // exactly the limit
    EXPECT_EQ(monitorDropCount(text, 0), 0u);
    EXPECT_EQ(monitorDropCount(text.substr(0, text.size() - 10), 10), 0u);
}

TEST(MonitorTrim, DropsWholeOldestLinesDownToTheKeepSize) {
    std::u16string text = lines(1024, 256);
    const size_t drop = monitorDropCount(text, 100);
    ASSERT_GT(drop, 0u);
    EXPECT_EQ(text[drop - 1], u'\n');
    EXPECT_EQ(drop % 256, 0u);
    EXPECT_LE(text.size() - drop + 100, kMonitorKeepChars);
    EXPECT_GT(text.size() - drop + 100 + 256, kMonitorKeepChars);  // no more than needed
}

TEST(MonitorTrim, ALineEndingRightAtTheCutCounts) {
    // The first line ends exactly where the cut must be.
    const size_t over = kMonitorMaxChars + 1 - kMonitorKeepChars;
    std::u16string text(over - 2, u'x');
    text += u"\r\n";
    text.append(kMonitorKeepChars - 1, u'y');
    ASSERT_EQ(text.size(), kMonitorMaxChars);
    EXPECT_EQ(monitorDropCount(text, 1), over);
}

TEST(MonitorTrim, ClearsAllWhenNoLineEndLeavesRoom) {
    std::u16string oneLine(kMonitorMaxChars, u'z');
    EXPECT_EQ(monitorDropCount(oneLine, 1), oneLine.size());
    EXPECT_EQ(monitorDropCount(u"short\r\n", kMonitorMaxChars), 7u);
}

TEST(RXUpdateView, LabelsAndMonitorTextsInOrder) {
    RXUpdate u;
    u.Status = "RX RUNNING";
    u.Carrier = true;
    u.CRC = "OK";
    u.Lines = {"N0CALL>APRS: one", "K1ABC>CQ: two"};
    u.Monitor = {"DIGI TX: N0CALL>APRS,Q0ZZZ*: one"};
    RXUpdateView v = rxUpdateView(u);
    EXPECT_EQ(v.RXLabel, std::optional<std::string>("RX: RUNNING"));
    EXPECT_EQ(v.CarrierLabel, "Carrier: YES");
    EXPECT_EQ(v.CRCLabel, std::optional<std::string>("CRC: OK"));
    EXPECT_EQ(v.Appends, (std::vector<std::string>{"RX: N0CALL>APRS: one\r\n", "RX: K1ABC>CQ: two\r\n",
                                                   "DIGI TX: N0CALL>APRS,Q0ZZZ*: one\r\n"}));
}

TEST(RXUpdateView, StatusesAndEmptyFields) {
    struct Case {
        const char* status;
        std::optional<std::string> label;
    };
    for (const Case& c : {Case{"RX ERROR", "RX: ERROR"}, Case{"RX STOPPED", "RX: IDLE"},
                          Case{"RX PAUSED FOR TX", std::nullopt}, Case{"", std::nullopt},
                          Case{"rx running", std::nullopt}}) {
        RXUpdate u;
        u.Status = c.status;
        RXUpdateView v = rxUpdateView(u);
        EXPECT_EQ(v.RXLabel, c.label) << c.status;
        EXPECT_EQ(v.CarrierLabel, "Carrier: --");
        EXPECT_FALSE(v.CRCLabel.has_value());
        EXPECT_TRUE(v.Appends.empty());
    }
}

TEST(RXUpdateView, ReceivedBytesAreShownNotDropped) {
    RXUpdate u;
    static const char raw[] = "N0CALL>CQ: a\0b\x07\xFF\xC3\xA9 end\n";
    u.Lines = {std::string(raw, sizeof raw - 1)};
    RXUpdateView v = rxUpdateView(u);
    ASSERT_EQ(v.Appends.size(), 1u);
    EXPECT_EQ(v.Appends[0], "RX: N0CALL>CQ: a<0x00>b<0x07><0xFF>\xC3\xA9 end<0x0A>\r\n");
}

}  // namespace
}  // namespace qav
