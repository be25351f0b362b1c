#include "station/ui/monitor_text.h"

#include <gtest/gtest.h>

#include <random>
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

// The record of line lengths drops exactly what monitorDropCount drops
// from the text itself.
TEST(MonitorLines, DropsWhatTheTextWouldDrop) {
    const size_t over = kMonitorMaxChars + 1 - kMonitorKeepChars;
    std::u16string atTheCut(over - 2, u'x');
    atTheCut += u"\r\n";
    atTheCut.append(kMonitorKeepChars - 1, u'y');
    std::u16string longFirst(kMonitorMaxChars, u'z');
    longFirst += u"\r\n" + lines(4, 100);
    std::u16string openEnd = lines(1100, 240) + u"no line end yet";
    struct Case {
        const char* name;
        std::u16string text;
        size_t incoming;
    };
    const Case cases[] = {
        {"empty", u"", 10},
        {"empty, more than the limit coming", u"", kMonitorMaxChars + 5},
        {"fits", lines(10, 80), 100},
        {"exactly the limit", lines(1024, 256), 0},
        {"one over the limit", lines(1024, 256), 1},
        {"many lines over", lines(1500, 200), 300},
        {"a line ending right at the cut", atTheCut, 1},
        {"one line longer than the limit", std::u16string(kMonitorMaxChars + 7, u'q'), 1},
        {"a long first line then short ones", longFirst, 10},
        {"an unended last line", openEnd, 50},
        {"incoming as large as the keep size", lines(900, 256), kMonitorKeepChars},
        {"incoming just under the keep size", lines(900, 256), kMonitorKeepChars - 1},
        {"short text, huge incoming", u"short\r\n", kMonitorMaxChars},
    };
    for (const Case& c : cases) {
        MonitorLines record;
        record.reset(c.text);
        ASSERT_EQ(record.size(), c.text.size()) << c.name;
        const size_t expected = monitorDropCount(c.text, c.incoming);
        EXPECT_EQ(record.trim(c.incoming), expected) << c.name;
        EXPECT_EQ(record.size(), c.text.size() - expected) << c.name;
        // What is left is recorded line by line too: trimming it again
        // agrees with the text left.
        const std::u16string left = c.text.substr(expected);
        const size_t justOver = kMonitorMaxChars + 1 - left.size();
        EXPECT_EQ(record.trim(justOver), monitorDropCount(left, justOver)) << c.name;
    }
    MonitorLines cleared;
    cleared.reset(lines(1024, 256));
    cleared.reset(u"");
    EXPECT_EQ(cleared.size(), 0u);
    EXPECT_EQ(cleared.trim(kMonitorMaxChars), 0u);
}

// A monitor taking appends of every shape for a long time, cleared now and
// then: the record follows the text and trims it as the text would.
TEST(MonitorLines, FollowsAMonitorThatRunsForLong) {
    std::mt19937 random(7);
    std::u16string shown = u"QAV v1.0 BETA ready.\r\n";
    MonitorLines record;
    record.reset(shown);
    size_t trims = 0;
    for (int i = 0; i < 6000; ++i) {
        std::u16string text;
        switch (random() % 20) {
            case 0: text = std::u16string(random() % 300, u'p'); break;  // no line end
            case 1: text = std::u16string(kMonitorKeepChars + random() % 1000, u'L') + u"\r\n"; break;
            case 2:
                shown.clear();
                record.reset(shown);
                continue;
            default: text = lines(1 + random() % 40, 3 + random() % 200); break;
        }
        const size_t drop = record.trim(text.size());
        ASSERT_EQ(drop, monitorDropCount(shown, text.size())) << i;
        trims += drop > 0;
        shown.erase(0, drop);
        shown += text;
        record.append(text);
        ASSERT_EQ(record.size(), shown.size()) << i;
    }
    EXPECT_GT(trims, 20u);
}

TEST(MonitorTail, ABatchLongerThanTheMonitorKeepsItsNewestWholeLines) {
    const std::u16string batch = lines(2000, 200);  // 400 000 units
    const std::u16string_view tail = monitorTail(batch);
    EXPECT_LE(tail.size(), kMonitorKeepChars);
    EXPECT_GT(tail.size() + 200, kMonitorKeepChars);
    EXPECT_EQ(tail.size() % 200, 0u);
    EXPECT_EQ(std::u16string_view(batch).substr(batch.size() - tail.size()), tail);

    const std::u16string fits = lines(1024, 256);
    EXPECT_EQ(monitorTail(fits).size(), fits.size());
    const std::u16string oneLine = std::u16string(kMonitorMaxChars + 10, u'w') + u"\r\n";
    EXPECT_EQ(monitorTail(oneLine).size(), oneLine.size());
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

TEST(RXBatchView, TheLastOfEachLabelAndOneAppendAfterTheDrops) {
    RXBatch batch;
    batch.Updates = {
        RXUpdate{true, "OK", {"N0CALL>APRS: one"}, {}, "RX STOPPED"},
        RXUpdate{false, "", {}, {"DIGI RX: N0CALL>APRS: one"}, "RX PAUSED FOR TX"},
        RXUpdate{true, "", {}, {}, "", {"TX: AX.25 UI frame sent: hi\r\n"}},
    };
    batch.Dropped = 1234;
    RXBatchView v = rxBatchView(batch);
    EXPECT_EQ(v.RXLabel, std::optional<std::string>("RX: IDLE"));  // the pause names no label
    EXPECT_EQ(v.CarrierLabel, std::optional<std::string>("Carrier: YES"));
    EXPECT_EQ(v.CRCLabel, std::optional<std::string>("CRC: OK"));
    EXPECT_EQ(v.DroppedLine, "1234 monitor lines dropped: the station was telling more than the window could show");
    EXPECT_EQ(v.Append, v.DroppedLine + "\r\nRX: N0CALL>APRS: one\r\nDIGI RX: N0CALL>APRS: one\r\n"
                                       "TX: AX.25 UI frame sent: hi\r\n");

    batch.Dropped = 1;
    EXPECT_EQ(rxBatchView(batch).DroppedLine,
              "1 monitor line dropped: the station was telling more than the window could show");
    RXBatchView none = rxBatchView(RXBatch{});
    EXPECT_FALSE(none.RXLabel || none.CarrierLabel || none.CRCLabel);
    EXPECT_TRUE(none.Append.empty() && none.DroppedLine.empty());
}

}  // namespace
}  // namespace qav
