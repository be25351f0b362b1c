/*
 * Drives a KissSession with hand-made byte streams and checks what reaches the transmitter, what
 * is logged and what a client would be sent. The fixture's hooks record each transmitted frame,
 * the parameters that came with it and each log line, while transmitError_ decides whether the
 * pretended transmitter accepts. Its feed method also asserts on each call that the client is
 * neither dropped nor answered. State carries over within a test, so tests clear log_ where they
 * need a fresh view.
 */
#include "station/link/kiss_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/link/tnc_test_frames.h"

namespace qav {
namespace {

using tnc_test::frameWith;
using tnc_test::uiFrame;

// Takes ints so that a list can mix hex bytes and decimal values; each is reduced to its low eight
// bits.
Bytes hex(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

class KissSessionTest : public ::testing::Test {
protected:
    // The hooks capture this and use members declared further down. That works because they run
    // only from received, by which time the whole fixture has been constructed.
    KissSession session_{KissSessionHooks{
        [this](Bytes frame, const KissParams& p) {
            // Recorded before the answer is given, so sent_ counts refused frames as well as
            // accepted ones.
            sent_.push_back(std::move(frame));
            reported_.push_back(p);
            return transmitError_;
        },
        [this](const std::string& line) { log_.push_back(line); },
    }};
    std::vector<Bytes> sent_;
    std::vector<KissParams> reported_;
    std::vector<std::string> log_;
    Error transmitError_;

    // Feeds bytes; a KISS client is never dropped and never answered.
    void feed(const Bytes& bytes) {
        Bytes reply;
        std::string reason;
        EXPECT_TRUE(session_.received(bytes, reply, reason));
        EXPECT_TRUE(reply.empty());
        EXPECT_EQ(reason, "");
    }
};

TEST_F(KissSessionTest, DataFramesOfAnyTypeAreTransmittedAsSent) {
    Bytes ui = uiFrame("N0CALL", "APRS", "WIDE1-1", "!4903.50N/07201.75W-");
    Bytes sabm = frameWith("N0CALL", "W1AW", 0x3F, {});
    Bytes both = kissDataFrame(ui);
    Bytes second = kissDataFrame(sabm);
    both.insert(both.end(), second.begin(), second.end());
    // Seven bytes end inside the first address of the first frame, so nothing may be sent yet and
    // the session must keep the part until the rest arrives.
    feed(Bytes(both.begin(), both.begin() + 7));
    EXPECT_TRUE(sent_.empty());
    feed(Bytes(both.begin() + 7, both.end()));
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0], ui);
    EXPECT_EQ(sent_[1], sabm);
    EXPECT_TRUE(log_.empty());
}

TEST_F(KissSessionTest, RefusedFramesNeverReachTheTransmitter) {
    struct Case {
        Bytes stream;
        std::string log;
    };
    Bytes ui = uiFrame("N0CALL", "APRS", "", "x");
    Bytes lower = ui;
    // AX.25 addresses are seven bytes each, with characters shifted left by one bit. Byte 7 is
    // therefore the first character of the second address, and a lower-case letter there is not
    // allowed in a callsign.
    lower[7] = 'n' << 1;
    // Each stream is one complete frame and must give exactly one log line.
    const Case cases[] = {
        {kissDataFrame(hex({0x41, 0x42, 0x43})),
         "KISS frame refused: not AX.25: the address field ends after 3 bytes, inside address 1"},
        {kissDataFrame(lower), "KISS frame refused: not AX.25: address 2 is not a callsign"},
        {kissDataFrame(ui, 1), "KISS frame for port 1 refused: the station has port 0 only"},
        {hex({0xC0, 0x00, 0x41, 0xDB, 0x00, 0xC0}), "KISS frame dropped: FESC followed by neither TFEND nor TFESC"},
        {hex({0xC0, 0x06, 0x01, 0xC0}), "KISS SETHARDWARE ignored: the modem has no settings a client may change"},
        {hex({0xC0, 0xFF, 0xC0}), "KISS RETURN ignored: the TCP interface has no other mode"},
        {hex({0xC0, 0x02, 0xC0}), "KISS type byte 0x02 ignored: no value follows it"},
        {hex({0xC0, 0x0C, 0x01, 0xC0}), "KISS type byte 0x0C ignored: not a KISS command"},
    };
    for (const Case& c : cases) {
        log_.clear();
        feed(c.stream);
        EXPECT_TRUE(sent_.empty());
        EXPECT_EQ(log_, std::vector<std::string>{c.log});
    }
    // With a zero type byte this is one byte over the limit of 329. No closing FEND is added,
    // because the frame is reported as soon as it grows too long.
    Bytes oversize(kMaxKissFrameBytes + 1, 0x00);
    oversize.insert(oversize.begin(), 0xC0);
    log_.clear();
    feed(oversize);
    EXPECT_EQ(log_, std::vector<std::string>{"KISS frame dropped: longer than 329 bytes"});

    // None of them cost the client its connection or spoil the next frame.
    feed(hex({0xC0}));
    feed(kissDataFrame(ui));
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], ui);
}

// A refusal is logged once until its reason changes or a frame is taken:
// a client sending without pause to a station that refuses must not fill
// the log.
TEST_F(KissSessionTest, ATransmitterRefusalIsLoggedOncePerReason) {
    const Bytes frame = kissDataFrame(uiFrame("N0CALL", "APRS", "", "x"));
    transmitError_ = Error::fail("the transmit queue is full");
    feed(frame);
    feed(frame);
    transmitError_ = Error::fail("keying is RECEIVE ONLY");
    feed(frame);
    feed(frame);
    // An accepted frame clears the remembered reason, so the same refusal after it counts as new.
    transmitError_ = Error();
    feed(frame);
    transmitError_ = Error::fail("keying is RECEIVE ONLY");
    feed(frame);
    // All six frames reach the transmitter. Five are refused, but only the first, third and sixth
    // are logged: the second and fourth repeat the reason before them.
    EXPECT_EQ(sent_.size(), 6u);
    EXPECT_EQ(log_, (std::vector<std::string>{"KISS frame not sent: the transmit queue is full",
                                              "KISS frame not sent: keying is RECEIVE ONLY",
                                              "KISS frame not sent: keying is RECEIVE ONLY"}));
}

// The session's parameters go with each of its frames.
TEST_F(KissSessionTest, ParameterCommandsChangeTheSessionsChannelParameters) {
    const Bytes frame = kissDataFrame(uiFrame("N0CALL", "APRS", "", "x"));
    feed(frame);
    // A single FEND both closes one command and opens the next. Persistence 127 stands for p = 128
    // / 256 = 0.5.
    feed(hex({0xC0, 0x01, 25, 0xC0, 0x02, 127, 0xC0, 0x03, 5, 0xC0, 0x04, 2, 0xC0, 0x05, 1, 0xC0}));
    feed(frame);
    const KissParams& p = session_.params();
    EXPECT_EQ(p.TxDelay10ms, 25);
    EXPECT_EQ(p.Persistence, 127);
    EXPECT_EQ(p.SlotTime10ms, 5);
    EXPECT_EQ(p.TxTail10ms, 2);
    EXPECT_TRUE(p.FullDuplex);
    ASSERT_EQ(reported_.size(), 2u);
    // The first report still shows the defaults, since the commands arrived after that frame and
    // reported_ holds copies.
    EXPECT_EQ(reported_[0].Persistence, 63);
    EXPECT_EQ(reported_[0].TxDelay10ms, 50);
    EXPECT_EQ(reported_[1].Persistence, 127);
    EXPECT_EQ(reported_[1].SlotTime10ms, 5);
    EXPECT_TRUE(reported_[1].FullDuplex);
    EXPECT_EQ(log_.front(), "KISS TXDELAY set to 25");

    log_.clear();
    // Type 0x11 is port 1 in the high nibble and TXDELAY in the low one, so the value 99 must not
    // be applied.
    feed(hex({0xC0, 0x11, 99, 0xC0}));
    EXPECT_EQ(session_.params().TxDelay10ms, 25);
    EXPECT_EQ(log_, std::vector<std::string>{"KISS TXDELAY for port 1 ignored: the station has port 0 only"});
}

TEST_F(KissSessionTest, DeliversHeardFramesButNotTheStationsOwn) {
    // The text holds a raw FEND and FESC, so the delivered bytes must be escaped.
    Bytes frame = uiFrame("N0CALL", "APRS", "", "\xC0\xDB");
    EXPECT_EQ(session_.deliver(HeardFrame{frame, false}), kissDataFrame(frame));
    EXPECT_TRUE(session_.deliver(HeardFrame{frame, true}).empty());
}

}  // namespace
}  // namespace qav
