/*
 * Drives one AgwSession as a client's connection would: a test encodes a message, feeds it to
 * received and compares the decoded answer, or hands a frame to deliver and decodes what the
 * client would get. The fixture's hooks take the place of the station, so frames offered for
 * transmission land in sent_ and log lines in log_, while outstanding_ and transmitError_ set what
 * the hooks answer. The session lives as long as its test, so monitoring, raw frames and the bytes
 * heard carry over between steps, and the order of the steps matters. Log lines and reasons are
 * compared as exact text, so rewording one in the session fails here.
 */
#include "station/link/agw_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "station/link/ax25_fields.h"
#include "station/link/tnc_test_frames.h"

namespace qav {
namespace {

using tnc_test::agwViaData;
using tnc_test::bytesOf;
using tnc_test::frameWith;
using tnc_test::textOf;
using tnc_test::uiFrame;

// 2024-03-07 13:04:05 in the local time zone, whichever it is.
WallTime localMoment() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    // Months count from 0, so 2 is March.
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 13;
    t.tm_min = 4;
    t.tm_sec = 5;
    // With -1, mktime works out for itself whether summer time applies. A fixed 0 would move the
    // hour in a zone that has it on this date, and the monitor text would no longer read 13:04:05.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Least significant byte first, as the session writes its counts: 3 becomes 03 00 00 00.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The data of a 'K' message: a leading byte, then the frame without FCS. The high half of the
// leading byte is the port and the low half must be 0 for a data frame, so 0x10 is refused for its
// port and 0x01 for its kind.
Bytes rawData(uint8_t lead, const Bytes& frame) {
    Bytes d(1 + frame.size());
    d[0] = lead;
    std::copy(frame.begin(), frame.end(), d.begin() + 1);
    return d;
}

class AgwSessionTest : public ::testing::Test {
protected:
    // Declared before session_, because members are built in this order and destroyed in reverse,
    // and the session holds a reference to the clock. Its steady time ages the bytes heard; its
    // wall time is what the monitor text shows.
    FakeClock clock_{SteadyTime(std::chrono::hours(1)), localMoment()};
    size_t outstanding_ = 0;
    // Empty means the transmitter takes the frame; a test sets it to make the next sends fail.
    Error transmitError_;
    std::vector<Bytes> sent_;
    std::vector<std::string> log_;
    AgwSession session_{clock_, AgwSessionHooks{
                                    [this] { return outstanding_; },
                                    [this](Bytes frame) {
                                        // Recorded before the result is returned, so sent_ also
                                        // holds a frame the transmitter then turned down.
                                        sent_.push_back(std::move(frame));
                                        return transmitError_;
                                    },
                                    [this](const std::string& line) { log_.push_back(line); },
                                }};

    // The session's replies to one message, decoded.
    std::vector<AgwMessage> ask(const AgwHeader& h, const Bytes& data = Bytes()) {
        Bytes reply;
        std::string reason;
        // False would mean the client was dropped. A message that is refused or ignored still
        // returns true, so the tests of refusals go through here too.
        EXPECT_TRUE(session_.received(encodeAgw(h, data), reply, reason)) << reason;
        return decoded(reply);
    }

    // A fresh decoder for each call, so no bytes left from an earlier answer can mix with these.
    static std::vector<AgwMessage> decoded(const Bytes& bytes) {
        AgwDecoder d;
        std::vector<AgwMessage> out;
        Error err = d.feed(bytes, out);
        EXPECT_FALSE(err) << err.message();
        return out;
    }
};

// Wants exactly one message. The ASSERT guards the index below, but it leaves only this function:
// the calling test runs on after a failure.
void expectReply(const std::vector<AgwMessage>& replies, const AgwHeader& h, const Bytes& data) {
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Header.Port, h.Port);
    EXPECT_EQ(replies[0].Header.DataKind, h.DataKind);
    EXPECT_EQ(replies[0].Header.PID, h.PID);
    EXPECT_EQ(replies[0].Header.CallFrom, h.CallFrom);
    EXPECT_EQ(replies[0].Header.CallTo, h.CallTo);
    EXPECT_EQ(replies[0].Data, data);
}

TEST_F(AgwSessionTest, AnswersVersionPortsOutstandingFramesAndRegistration) {
    // 2000 is 0x07D0, so the major version goes out as D0 07 00 00, followed by 20 in four bytes.
    expectReply(ask({0, 'R'}), {0, 'R'}, {0xD0, 0x07, 0, 0, 20, 0, 0, 0});
    expectReply(ask({0, 'G'}), {0, 'G'}, bytesOf("1;Port1 QAV 1200 baud AFSK;"));
    outstanding_ = 3;
    expectReply(ask({0, 'y'}), {0, 'y'}, le32(3));
    // Still 0 with outstanding_ at 3: frames waiting on the port are not counted for a connection.
    expectReply(ask({0, 'Y', 0, "N0CALL", "W1AW"}), {0, 'Y', 0, "N0CALL", "W1AW"}, le32(0));
    // Lower case is accepted and the answer repeats the callsign as the client wrote it. 15 is the
    // highest SSID, so 16 below is refused with a 0.
    expectReply(ask({0, 'X', 0, "n0call-15"}), {0, 'X', 0, "n0call-15"}, {1});
    expectReply(ask({0, 'X', 0, "N0CALL-16"}), {0, 'X', 0, "N0CALL-16"}, {0});
    expectReply(ask({0, 'X', 0, ""}), {0, 'X'}, {0});
    EXPECT_TRUE(ask({0, 'x', 0, "N0CALL"}).empty());
    EXPECT_EQ(log_, (std::vector<std::string>{"AGW callsign \"N0CALL-16\" not registered: invalid SSID",
                                               "AGW callsign \"\" not registered: callsign must be 1-6 characters"}));
}

// An AGW client cannot set channel parameters: its frames go with the
// defaults, which 'g' reports.
TEST_F(AgwSessionTest, PortCapabilitiesCarryTheChannelAndTheBytesHeardInTwoMinutes) {
    // The two frames differ in length, so the count shows which of them is in it.
    Bytes a = uiFrame("N0CALL", "APRS", "", "first");
    Bytes b = uiFrame("N0CALL", "APRS", "", "second one");
    (void)session_.deliver(HeardFrame{a, false});
    // The first frame is heard at 0 s and the second at 61 s. The first 'g' comes at 61 s and
    // counts both; the next comes at 121 s, when the first has left the two minutes and the second
    // is 60 s old.
    clock_.advance(std::chrono::seconds(61));
    (void)session_.deliver(HeardFrame{b, false});
    (void)session_.deliver(HeardFrame{a, true});  // the station's own is not heard
    // These eight bytes are the same in both answers; only the four-byte count appended to them
    // changes.
    Bytes block = {0, 0xFF, 50, 0, 63, 10, 1, 0};
    Bytes both = block;
    for (uint8_t x : le32(static_cast<uint32_t>(a.size() + b.size()))) both.push_back(x);
    expectReply(ask({0, 'g'}), {0, 'g'}, both);

    clock_.advance(std::chrono::seconds(60));  // the first is now 121 s old
    Bytes second = block;
    for (uint8_t x : le32(static_cast<uint32_t>(b.size()))) second.push_back(x);
    expectReply(ask({0, 'g'}), {0, 'g'}, second);
}

TEST_F(AgwSessionTest, ConnectAttemptsAreAnsweredDisconnected) {
    for (char kind : {'C', 'v', 'c'}) {
        log_.clear();
        // The answer comes as if from the station called, so the two callsigns change places and
        // the PID returns to 0. Port 1 is echoed here, although a send on it is refused.
        expectReply(ask({1, kind, 0xF0, "N0CALL", "W1AW-3"}), {1, 'd', 0, "W1AW-3", "N0CALL"},
                    bytesOf("*** DISCONNECTED RETRYOUT With W1AW-3\r"));
        EXPECT_EQ(log_, std::vector<std::string>{"AGW connect to \"W1AW-3\" refused: no connected mode"});
    }
}

TEST_F(AgwSessionTest, UnservedKindsAreLoggedAndNotAnswered) {
    struct Case {
        AgwHeader h;
        std::string log;
    };
    // A printable kind is logged as a character and any other as hex, as the last case shows.
    const Case cases[] = {
        {{0, 'D', 0xF0, "N0CALL", "W1AW"}, "AGW data for \"W1AW\" dropped: no connected mode"},
        {{0, 'd', 0, "N0CALL", "W1AW"}, "AGW disconnect from \"W1AW\" ignored: no connected mode"},
        {{0, 'H'}, "AGW frame kind 'H' ignored: not served"},
        {{0, 'P'}, "AGW frame kind 'P' ignored: not served"},
        {{0, '\x01'}, "AGW frame kind 0x01 ignored: not served"},
    };
    for (const Case& c : cases) {
        log_.clear();
        // Each message carries four data bytes to show that an ignored one is still read whole:
        // left in the stream, they would be taken for the start of the next header.
        EXPECT_TRUE(ask(c.h, bytesOf("data")).empty());
        EXPECT_EQ(log_, std::vector<std::string>{c.log});
    }
    EXPECT_TRUE(sent_.empty());
}

TEST_F(AgwSessionTest, MonitoringAndRawFramesAreOnlyForClientsThatAskedForThem) {
    Bytes frame = uiFrame("N0CALL-7", "APRS", "WIDE1-1", ">hi");
    // Both switches start off, so a client that has asked for nothing gets no bytes at all.
    EXPECT_TRUE(session_.deliver(HeardFrame{frame, false}).empty());

    EXPECT_TRUE(ask({0, 'm'}).empty());
    std::vector<AgwMessage> heard = decoded(session_.deliver(HeardFrame{frame, false}));
    // The text numbers the radio port from 1 where the header has 0, and Len=3 counts the
    // information bytes of ">hi".
    expectReply(heard, {0, 'U', 0xF0, "N0CALL-7", "APRS"},
                bytesOf(" 1:Fm N0CALL-7 To APRS Via WIDE1-1 <UI pid=F0 Len=3 >[13:04:05]\r>hi\r"));
    // Moves the wall time too, so the next message must show 13:04:07, the time of its own
    // delivery.
    clock_.advance(std::chrono::seconds(2));
    std::vector<AgwMessage> own = decoded(session_.deliver(HeardFrame{frame, true}));
    expectReply(own, {0, 'T', 0xF0, "N0CALL-7", "APRS"},
                bytesOf(" 1:Fm N0CALL-7 To APRS Via WIDE1-1 <UI pid=F0 Len=3 >[13:04:07]\r>hi\r"));

    EXPECT_TRUE(ask({0, 'k'}).empty());
    std::vector<AgwMessage> both = decoded(session_.deliver(HeardFrame{frame, false}));
    // One heard frame gives two messages, the monitor text first and the raw frame after it.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].Header.DataKind, 'U');
    expectReply({both[1]}, {0, 'K', 0, "N0CALL-7", "APRS"}, rawData(0x00, frame));
    // The station's own frames are not echoed raw, so never taken for heard.
    EXPECT_EQ(decoded(session_.deliver(HeardFrame{frame, true})).size(), 1u);

    // The same message switches off what it switched on, and the raw frames stay on: the two
    // switches are independent.
    EXPECT_TRUE(ask({0, 'm'}).empty());
    std::vector<AgwMessage> rawOnly = decoded(session_.deliver(HeardFrame{frame, false}));
    ASSERT_EQ(rawOnly.size(), 1u);
    EXPECT_EQ(rawOnly[0].Header.DataKind, 'K');
    EXPECT_TRUE(ask({0, 'k'}).empty());
    EXPECT_TRUE(session_.deliver(HeardFrame{frame, false}).empty());
    EXPECT_EQ(log_, (std::vector<std::string>{"AGW monitoring on", "AGW raw frames on", "AGW monitoring off",
                                               "AGW raw frames off"}));
}

TEST_F(AgwSessionTest, UnprotoAndRawSendsBecomeTransmitRequests) {
    EXPECT_TRUE(ask({0, 'M', 0xF0, "n0call-7", "APRS"}, bytesOf(">hello")).empty());
    EXPECT_TRUE(ask({0, 'M', 0x00, "N0CALL-7", "APRS"}, bytesOf(">pid left at 0")).empty());
    EXPECT_TRUE(ask({0, 'V', 0xCF, "N0CALL-7", "APRS"}, agwViaData({"WIDE1-1", "WIDE2-2"}, "via")).empty());
    // A SABM, not a UI frame: a raw send may be of any AX.25 frame type.
    Bytes sabm = frameWith("N0CALL", "W1AW", 0x3F, {});
    EXPECT_TRUE(ask({0, 'K'}, rawData(0x00, sabm)).empty());
    // Ten addresses of 7 bytes, control, PID and 256 information bytes make 70 + 1 + 1 + 256 =
    // 328, the most that is accepted.
    Bytes longest = uiFrame("N0CALL", "APRS", "A,B,C,D,E,F,G,H", std::string(256, 'x'));
    ASSERT_EQ(longest.size(), kMaxAX25FrameBytes);
    EXPECT_TRUE(ask({0, 'K'}, rawData(0x00, longest)).empty());

    Bytes pidCF = uiFrame("N0CALL-7", "APRS", "WIDE1-1,WIDE2-2", "via");
    // uiFrame gives PID F0. The PID stands just before the three bytes of "via", so it is fourth
    // from the end.
    pidCF[pidCF.size() - 4] = 0xCF;
    ASSERT_EQ(sent_.size(), 5u);
    EXPECT_EQ(sent_[0], uiFrame("N0CALL-7", "APRS", "", ">hello"));
    EXPECT_EQ(sent_[1], uiFrame("N0CALL-7", "APRS", "", ">pid left at 0"));
    EXPECT_EQ(sent_[2], pidCF);
    EXPECT_EQ(sent_[3], sabm);
    EXPECT_EQ(sent_[4], longest);
    EXPECT_TRUE(log_.empty());
}

// The digipeater list of 'V' reads as the operator's PATH does: DIRECT as
// the whole list is no digipeater, and inside a longer list a callsign.
TEST_F(AgwSessionTest, DirectAloneIsNoDigipeaterAndInAListACallsign) {
    struct Case {
        const char* first;
        const char* second;  // null: a list of one
        std::vector<std::string> path;
    } cases[] = {
        {"DIRECT", nullptr, {}},
        {"direct", nullptr, {}},
        {"DIRECT", "WIDE1-1", {"DIRECT", "WIDE1"}},
        {"WIDE1-1", "DIRECT", {"WIDE1", "DIRECT"}},
        {"DIRECT-1", nullptr, {"DIRECT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + (c.second != nullptr ? std::string(",") + c.second : ""));
        sent_.clear();
        const Bytes via = c.second != nullptr ? agwViaData({c.first, c.second}, "x") : agwViaData({c.first}, "x");
        EXPECT_TRUE(ask({0, 'V', 0xF0, "N0CALL", "APRS"}, via).empty());
        ASSERT_EQ(sent_.size(), 1u);
        // The Info compared below is a view into sent_[0], so sent_ must not change before that.
        Result<AX25Fields> fields = splitAX25(sent_[0]);
        ASSERT_TRUE(fields.ok());
        std::vector<std::string> path;
        // Only the call is kept, without its SSID, which is why WIDE1-1 is expected as WIDE1 and
        // DIRECT-1 as DIRECT.
        for (const FrameAddress& a : fields.Value.Via) path.push_back(a.Call);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(std::string(fields.Value.Info.begin(), fields.Value.Info.end()), "x");
    }
    EXPECT_TRUE(log_.empty());
}

TEST_F(AgwSessionTest, InvalidSendsAreRefusedWithTheReason) {
    struct Case {
        AgwHeader h;
        Bytes data;
        std::string log;
    };
    Bytes ui = uiFrame("N0CALL", "APRS", "", "x");
    Bytes tooLong = uiFrame("N0CALL", "APRS", "A,B,C,D,E,F,G,H", std::string(256, 'x'));
    // One byte over the limit: 328 + 1 = 329.
    tooLong.push_back('x');
    // Header ports are named from 1 in the log, so port 1 reads as "radio port 2", while the port
    // in a raw leading byte is named from 0. Each digipeater entry must be a single callsign: two
    // entries of five names each would otherwise pass as 2 digipeaters and make 10.
    const Case cases[] = {
        {{0, 'M', 0xF0, "N0CALL-77", "APRS"}, bytesOf("x"), "AGW unproto send refused: source: invalid SSID"},
        {{0, 'M', 0xF0, "N0CALL", "AP RS"}, bytesOf("x"), "AGW unproto send refused: destination: invalid callsign"},
        {{1, 'M', 0xF0, "N0CALL", "APRS"}, bytesOf("x"), "AGW unproto send refused: no radio port 2"},
        {{0, 'M', 0xF0, "N0CALL", "APRS"}, Bytes(257, 'x'),
         "AGW unproto send refused: 257 information bytes, more than 256"},
        {{0, 'V', 0xF0, "N0CALL", "APRS"}, agwViaData({"WIDE1-1", "WIDE/2"}, "x"),
         "AGW unproto send refused: path \"WIDE/2\": invalid callsign"},
        {{0, 'V', 0xF0, "N0CALL", "APRS"}, agwViaData({"WIDE1-1", ""}, "x"),
         "AGW unproto send refused: digipeater 2 is empty"},
        {{0, 'V', 0xF0, "N0CALL", "APRS"}, agwViaData({"A,B,C,D,E", "F,G,H,I,J"}, "x"),
         "AGW unproto send refused: digipeater 1 \"A,B,C,D,E\" is not one callsign"},
        {{0, 'V', 0xF0, "N0CALL", "APRS"}, agwViaData({"A", "B", "C", "D", "E", "F", "G", "H", "I"}, "x"),
         "AGW unproto send refused: 9 digipeaters, more than 8"},
        {{0, 'V', 0xF0, "N0CALL", "APRS"}, agwViaData({"WIDE1-1"}, "", 2),
         "AGW unproto send refused: the list of 2 digipeaters is cut short"},
        {{0, 'V', 0xF0, "N0CALL", "APRS"}, Bytes(), "AGW unproto send refused: no digipeater count"},
        {{0, 'K'}, Bytes(), "AGW raw send refused: no data"},
        {{0, 'K'}, rawData(0x01, ui), "AGW raw send refused: leading byte 0x01 is not a data frame"},
        {{1, 'K'}, rawData(0x00, ui), "AGW raw send refused: no radio port 2"},
        {{0, 'K'}, rawData(0x10, ui), "AGW raw send refused: leading byte 0x10 is for port 1: the station has port 0 only"},
        {{0, 'K'}, rawData(0xF0, ui), "AGW raw send refused: leading byte 0xF0 is for port 15: the station has port 0 only"},
        {{0, 'K'}, rawData(0x00, bytesOf("hello")),
         "AGW raw send refused: not AX.25: the address field ends after 5 bytes, inside address 1"},
        {{0, 'K'}, rawData(0x00, tooLong), "AGW raw send refused: 329 bytes, longer than an AX.25 frame (328)"},
    };
    for (const Case& c : cases) {
        log_.clear();
        EXPECT_TRUE(ask(c.h, c.data).empty());
        EXPECT_EQ(log_, std::vector<std::string>{c.log});
    }
    EXPECT_TRUE(sent_.empty());

    log_.clear();
    // A valid frame that the transmitter turns down: it does reach the hook, so sent_ holds it,
    // and the log says "failed" where an invalid send says "refused".
    transmitError_ = Error::fail("the transmitter is off");
    EXPECT_TRUE(ask({0, 'K'}, rawData(0x00, ui)).empty());
    EXPECT_EQ(sent_.size(), 1u);
    EXPECT_EQ(log_, std::vector<std::string>{"AGW raw send failed: the transmitter is off"});
}

TEST_F(AgwSessionTest, AnOversizeDataLenDropsTheClientAfterAnsweringWhatCameFirst) {
    Bytes stream = encodeAgw({0, 'R'}, Bytes());
    Bytes bad = encodeAgw({0, 'M', 0xF0, "N0CALL", "APRS"}, Bytes());
    // DataLen starts at byte 28 of the header, lowest byte first, so FF FF 00 00 announces 65535.
    bad[28] = 0xFF;
    bad[29] = 0xFF;
    stream.insert(stream.end(), bad.begin(), bad.end());
    stream.insert(stream.end(), 100, 'x');

    Bytes reply;
    std::string reason;
    // The reply is filled even though the call returns false: the 'R' ahead of the bad header has
    // been answered.
    EXPECT_FALSE(session_.received(stream, reply, reason));
    EXPECT_EQ(reason,
              "AGW frame announces 65535 data bytes, more than the 512 a client may send; "
              "the stream cannot be resynchronised");
    std::vector<AgwMessage> replies = decoded(reply);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Header.DataKind, 'R');
    EXPECT_TRUE(sent_.empty());
}

}  // namespace
}  // namespace qav
