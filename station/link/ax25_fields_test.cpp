#include "station/link/ax25_fields.h"

#include <gtest/gtest.h>

#include "station/link/tnc_test_frames.h"

namespace qav {
namespace {

using tnc_test::frameWith;
using tnc_test::textOf;

TEST(SplitAX25, UIFrameWithRepeatersAndTheirHBits) {
    Bytes frame = frameWith("N0CALL-7", "APRS", 0x03, {0xF0, 'h', 'i'}, true, {"WIDE1-1*", "WIDE2-1"});
    Result<AX25Fields> r = splitAX25(frame);
    ASSERT_TRUE(r.ok()) << r.Err.message();
    const AX25Fields& f = r.Value;
    EXPECT_EQ(f.Source.Call, "N0CALL");
    EXPECT_EQ(f.Source.SSID, 7);
    EXPECT_EQ(f.Destination.Call, "APRS");
    ASSERT_EQ(f.Via.size(), 2u);
    EXPECT_EQ(f.Via[0].Call, "WIDE1");
    EXPECT_TRUE(f.Via[0].Repeated);
    EXPECT_FALSE(f.Via[1].Repeated);
    EXPECT_TRUE(f.Command);
    EXPECT_EQ(f.Type, FrameType::UI);
    ASSERT_TRUE(f.PID.has_value());
    EXPECT_EQ(*f.PID, 0xF0);
    EXPECT_EQ(textOf(Bytes(f.Info.begin(), f.Info.end())), "hi");
}

struct ControlCase {
    uint8_t control;
    FrameType type;
    bool pollFinal;
    int nr;
    int ns;
    bool pid;
};

class SplitAX25Control : public ::testing::TestWithParam<ControlCase> {};

TEST_P(SplitAX25Control, DecodesTypeSequenceNumbersAndPollFinal) {
    const ControlCase& c = GetParam();
    Result<AX25Fields> r = splitAX25(frameWith("A1B", "C2D", c.control, {0xF0}));
    ASSERT_TRUE(r.ok()) << r.Err.message();
    EXPECT_EQ(r.Value.Type, c.type);
    EXPECT_EQ(r.Value.PollFinal, c.pollFinal);
    EXPECT_EQ(r.Value.NR, c.nr);
    EXPECT_EQ(r.Value.NS, c.ns);
    EXPECT_EQ(r.Value.PID.has_value(), c.pid);
    // Without a PID the byte after the control is information.
    EXPECT_EQ(r.Value.Info.size, c.pid ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitAX25Control,
                         ::testing::Values(ControlCase{0x00, FrameType::I, false, 0, 0, true},
                                           ControlCase{0xB4, FrameType::I, true, 5, 2, true},
                                           ControlCase{0xE1, FrameType::RR, false, 7, -1, false},
                                           ControlCase{0x35, FrameType::RNR, true, 1, -1, false},
                                           ControlCase{0x49, FrameType::REJ, false, 2, -1, false},
                                           ControlCase{0x0D, FrameType::SREJ, false, 0, -1, false},
                                           ControlCase{0x13, FrameType::UI, true, -1, -1, true},
                                           ControlCase{0x3F, FrameType::SABM, true, -1, -1, false},
                                           ControlCase{0x6F, FrameType::SABME, false, -1, -1, false},
                                           ControlCase{0x53, FrameType::DISC, true, -1, -1, false},
                                           ControlCase{0x73, FrameType::UA, true, -1, -1, false},
                                           ControlCase{0x1F, FrameType::DM, true, -1, -1, false},
                                           ControlCase{0x87, FrameType::FRMR, false, -1, -1, false},
                                           ControlCase{0xAF, FrameType::XID, false, -1, -1, false},
                                           ControlCase{0xE3, FrameType::TEST, false, -1, -1, false},
                                           ControlCase{0xEF, FrameType::U, false, -1, -1, false}));

struct RefusedCase {
    const char* name;
    Bytes frame;
    std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SplitAX25Refuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SplitAX25Refuses, WithTheReason) {
    Result<AX25Fields> r = splitAX25(GetParam().frame);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.Err.message(), GetParam().error);
}

Bytes withByte(Bytes frame, size_t at, uint8_t value) {
    frame[at] = value;
    return frame;
}

Bytes elevenAddresses() {
    Bytes f = frameWith("A1B", "C2D", 0x03, {0xF0}, true,
                        {"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9"});
    return f;
}

Bytes ui() { return frameWith("N0CALL", "APRS", 0x03, {0xF0, 'x'}); }

Bytes uiCut(size_t size) {
    Bytes f = ui();
    f.resize(size);
    return f;
}

Bytes uiWith(size_t at, int value) { return withByte(ui(), at, static_cast<uint8_t>(value)); }

INSTANTIATE_TEST_SUITE_P(
    Table, SplitAX25Refuses,
    ::testing::Values(
        RefusedCase{"empty", Bytes(), "the address field ends after 0 bytes, inside address 1"},
        RefusedCase{"cut inside the source", uiCut(10),
                    "the address field ends after 10 bytes, inside address 2"},
        RefusedCase{"no control byte", uiCut(14), "no control byte"},
        RefusedCase{"UI without PID", uiCut(15), "no PID byte"},
        RefusedCase{"I frame without PID", frameWith("A1B", "C2D", 0x00, {}), "no PID byte"},
        RefusedCase{"destination alone", uiWith(6, ui()[6] | 0x01), "no source address"},
        RefusedCase{"eleven addresses", elevenAddresses(), "more than ten addresses"},
        RefusedCase{"lower case", uiWith(7, 'n' << 1), "address 2 is not a callsign"},
        RefusedCase{"space inside the call", uiWith(8, ' ' << 1), "address 2 is not a callsign"},
        RefusedCase{"leading space", uiWith(0, ' ' << 1), "address 1 is not a callsign"},
        RefusedCase{"extension bit inside the call", uiWith(1, ui()[1] | 0x01),
                    "address 1 is not a callsign"},
        RefusedCase{"punctuation", uiWith(9, '/' << 1), "address 2 is not a callsign"}));

}  // namespace
}  // namespace qav
