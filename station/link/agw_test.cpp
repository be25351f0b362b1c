/*
 * Checks the AGW wire format in both directions and the text made for monitoring clients. Round
 * trips tie encoder and decoder together, while a fixed byte layout and hand-altered headers catch
 * a mistake that both might share. The decoder keeps state between feeds, be it an unfinished
 * message or a fatal error, so a test either takes a fresh one or feeds the same one in several
 * steps on purpose. The monitor cases run a table of frames through agwMonitorMessage and compare
 * header and complete text.
 */
#include "station/link/agw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "station/link/tnc_test_frames.h"

namespace qav {
namespace {

using tnc_test::agwViaData;
using tnc_test::bytesOf;
using tnc_test::frameWith;
using tnc_test::textOf;
using tnc_test::uiFrame;

TEST(EncodeAgw, HeaderLayout) {
    AgwHeader h{2, 'M', 0xF0, "N0CALL-7", "APRS", 0x01020304};
    Bytes data = bytesOf("hello");
    Bytes out = encodeAgw(h, data);
    // Port is at 0, kind at 4, PID at 6, the callsigns in zero-filled fields of ten bytes at 8 and
    // 18, DataLen at 28 and User at 32, both low byte first: 36 bytes ahead of the data. The four
    // bytes of User differ, so a wrong byte order shows.
    const Bytes expected = {
        2,   0,   0,   0,   'M', 0,   0xF0, 0,   'N', '0', 'C', 'A', 'L', 'L', '-', '7', 0,   0,   'A', 'P',
        'R', 'S', 0,   0,   0,   0,   0,    0,   5,   0,   0,   0,   4,   3,   2,   1,   'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(out, expected);
}

// Each call starts a new decoder, so neither an error nor leftover bytes carry over from an
// earlier stream.
std::vector<AgwMessage> decodeAll(const Bytes& stream) {
    AgwDecoder d;
    std::vector<AgwMessage> out;
    Error err = d.feed(stream, out);
    EXPECT_FALSE(err) << err.message();
    return out;
}

void expectSame(const AgwMessage& got, const AgwMessage& want) {
    EXPECT_EQ(got.Header.Port, want.Header.Port);
    EXPECT_EQ(got.Header.DataKind, want.Header.DataKind);
    EXPECT_EQ(got.Header.PID, want.Header.PID);
    EXPECT_EQ(got.Header.CallFrom, want.Header.CallFrom);
    EXPECT_EQ(got.Header.CallTo, want.Header.CallTo);
    EXPECT_EQ(got.Header.User, want.Header.User);
    EXPECT_EQ(got.Data, want.Data);
}

// One message of each kind the session serves or answers, as client and
// engine send them.
std::vector<AgwMessage> servedKinds() {
    Bytes version = {0xD0, 0x07, 0, 0, 20, 0, 0, 0};
    Bytes via = agwViaData({"WIDE1-1", "WIDE2-2"}, "x");
    Bytes raw = {0x00};
    Bytes frame = uiFrame("N0CALL", "APRS", "", ">test");
    raw.insert(raw.end(), frame.begin(), frame.end());
    // Requests and answers of one kind stand side by side, as the decoder treats both alike. The
    // last entry takes fields to their limits: callsigns of ten characters leave no room for a
    // NUL, User has all bits set, and the data is kAgwMaxDataLen bytes, the longest still
    // accepted.
    return {
        {{0, 'R'}, {}},
        {{0, 'R'}, version},
        {{0, 'G'}, {}},
        {{0, 'G'}, bytesOf("1;Port1 QAV 1200 baud AFSK;")},
        {{0, 'g'}, {}},
        {{0, 'g'}, {0, 0xFF, 50, 0, 63, 10, 1, 0, 0x10, 0x27, 0, 0}},
        {{0, 'X', 0, "N0CALL-15"}, {}},
        {{0, 'X', 0, "N0CALL-15"}, {1}},
        {{0, 'x', 0, "N0CALL"}, {}},
        {{0, 'm'}, {}},
        {{0, 'k'}, {}},
        {{0, 'K'}, raw},
        {{0, 'M', 0xF0, "N0CALL", "APRS"}, bytesOf(">hello")},
        {{0, 'V', 0xF0, "N0CALL", "APRS"}, via},
        {{0, 'y'}, {}},
        {{0, 'y'}, {3, 0, 0, 0}},
        {{0, 'Y', 0, "N0CALL", "W1AW"}, {0, 0, 0, 0}},
        {{0, 'C', 0, "N0CALL", "W1AW"}, {}},
        {{0, 'd', 0, "W1AW", "N0CALL"}, bytesOf("*** DISCONNECTED RETRYOUT With W1AW\r")},
        {{0, 'D', 0xF0, "N0CALL", "W1AW"}, bytesOf("hi\r")},
        {{0, 'U', 0xF0, "N0CALL", "APRS"}, bytesOf(" 1:Fm N0CALL To APRS <UI pid=F0 Len=1 >[01:02:03]\rx\r")},
        {{3, 'T', 0xCF, "ABCDEFGHIJ", "KLMNOPQRST", 0xFFFFFFFF}, Bytes(kAgwMaxDataLen, 0xC0)},
    };
}

TEST(AgwDecoderTest, RoundTripsEveryServedKindWhereverTheStreamIsCut) {
    std::vector<AgwMessage> messages = servedKinds();
    Bytes stream;
    for (const AgwMessage& m : messages) {
        Bytes one = encodeAgw(m.Header, m.Data);
        stream.insert(stream.end(), one.begin(), one.end());
    }
    std::vector<AgwMessage> whole = decodeAll(stream);
    ASSERT_EQ(whole.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) expectSame(whole[i], messages[i]);

    // A header is 36 bytes and the first message has no data, so chunks of 35 stop one byte short
    // of its end and chunks of 37 take one byte of the next message. Steps of 1 and 7 cut inside
    // fields.
    for (size_t step : {size_t{1}, size_t{7}, size_t{35}, size_t{37}}) {
        // One decoder serves all chunks of a step, since it has to hold the unfinished message
        // between feeds; each feed appends to out.
        AgwDecoder d;
        std::vector<AgwMessage> out;
        for (size_t at = 0; at < stream.size(); at += step) {
            Error err = d.feed(ByteView(stream.data() + at, std::min(step, stream.size() - at)), out);
            ASSERT_FALSE(err) << err.message();
        }
        ASSERT_EQ(out.size(), messages.size()) << "in chunks of " << step;
        for (size_t i = 0; i < messages.size(); ++i) expectSame(out[i], messages[i]);
    }
}

TEST(AgwDecoderTest, CallFieldsWithoutNulOrWithPaddingStillDecode) {
    Bytes stream = encodeAgw(AgwHeader{0, 'M'}, Bytes());
    const char from[] = "ABCDEFGHIJ";  // ten characters, no NUL
    std::copy(from, from + 10, stream.begin() + 8);
    const char to[] = " APRS \0XYZ";   // spaces, and bytes after the NUL
    // The field is cut at the NUL first, which drops XYZ, and then stripped of spaces at both
    // ends, so " APRS " becomes "APRS".
    std::copy(to, to + 10, stream.begin() + 18);
    std::vector<AgwMessage> m = decodeAll(stream);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Header.CallFrom, "ABCDEFGHIJ");
    EXPECT_EQ(m[0].Header.CallTo, "APRS");

    // A longer call is cut to the field when sent.
    Bytes long_ = encodeAgw(AgwHeader{0, 'M', 0, "ABCDEFGHIJKLMN"}, Bytes());
    // Fourteen characters must not push the later fields along: the header keeps its size and the
    // last four letters are lost.
    EXPECT_EQ(long_.size(), kAgwHeaderBytes);
    EXPECT_EQ(decodeAll(long_)[0].Header.CallFrom, "ABCDEFGHIJ");
}

TEST(AgwDecoderTest, ADataLenPastTheLimitIsFatalForGood) {
    Bytes good = encodeAgw(AgwHeader{0, 'M', 0xF0, "N0CALL", "APRS"}, bytesOf("ok"));
    Bytes bad = encodeAgw(AgwHeader{0, 'M'}, Bytes());
    bad[28] = 0x01;  // DataLen 513
    bad[29] = 0x02;
    Bytes stream = good;
    stream.insert(stream.end(), bad.begin(), bad.end());

    AgwDecoder d;
    std::vector<AgwMessage> out;
    Error err = d.feed(stream, out);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(),
              "AGW frame announces 513 data bytes, more than the 512 a client may send; "
              "the stream cannot be resynchronised");
    ASSERT_EQ(out.size(), 1u);  // what came before it still counts
    EXPECT_EQ(out[0].Data, bytesOf("ok"));

    // With the length unusable, the start of the next message is unknown, so the decoder stays
    // failed: even a complete, valid message gives the same error and adds nothing to out.
    Error again = d.feed(good, out);
    EXPECT_EQ(again.message(), err.message());
    EXPECT_EQ(out.size(), 1u);
}

// One row of the table: a frame, whether the station sent it, and the kind, PID and text expected.
// text is a std::string so that it can hold a NUL from the information.
struct MonitorCase {
    const char* name;
    Bytes frame;
    bool sent;
    char kind;
    int pid;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MonitorCase; without it a failing case would be shown as raw bytes.
void PrintTo(const MonitorCase& c, std::ostream* os) { *os << c.name; }

class AgwMonitor : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(AgwMonitor, KindHeaderAndText) {
    const MonitorCase& c = GetParam();
    std::tm at{};
    // Single digits in each part make the zero padding of [09:05:07] visible.
    at.tm_hour = 9;
    at.tm_min = 5;
    at.tm_sec = 7;
    std::optional<AgwMessage> m = agwMonitorMessage(c.frame, c.sent, 0, at);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Header.Port, 0);
    EXPECT_EQ(m->Header.DataKind, c.kind);
    EXPECT_EQ(m->Header.PID, c.pid);
    // The rows build their frames from N0CALL-7 to W1AW, so the callsigns are fixed here.
    EXPECT_EQ(m->Header.CallFrom, "N0CALL-7");
    EXPECT_EQ(m->Header.CallTo, "W1AW");
    EXPECT_EQ(textOf(m->Data), c.text);
}

// The control byte supplies the numbers in the text: B4 is 1011 0100, so R is the top three bits,
// 5, S is the three bits above the lowest, 2, and the set 10 bit gives P. In a response, built by
// passing false to frameWith, that bit reads F. Kind 'S' also covers unnumbered frames other than
// UI. UI text closes with a carriage return even when the information is empty, hence the double
// one. The explicit length 4 keeps the string from ending at its NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, AgwMonitor,
    ::testing::Values(
        MonitorCase{"UI with a path", frameWith("N0CALL-7", "W1AW", 0x03, {0xF0, '>', 'h', 'i'}, true,
                                                {"RELAY*", "WIDE2-1"}),
                    false, 'U', 0xF0, " 1:Fm N0CALL-7 To W1AW Via RELAY*,WIDE2-1 <UI pid=F0 Len=3 >[09:05:07]\r>hi\r"},
        MonitorCase{"UI with bytes of any value", frameWith("N0CALL-7", "W1AW", 0x03, {0xF0, 0, '\r', 0xFF}), false,
                    'U', 0xF0, std::string(" 1:Fm N0CALL-7 To W1AW <UI pid=F0 Len=3 >[09:05:07]\r") +
                        std::string("\0\r\xFF\r", 4)},
        MonitorCase{"UI without information", frameWith("N0CALL-7", "W1AW", 0x03, {0xF0}), false, 'U', 0xF0,
                    " 1:Fm N0CALL-7 To W1AW <UI pid=F0 Len=0 >[09:05:07]\r\r"},
        MonitorCase{"sent by the station", frameWith("N0CALL-7", "W1AW", 0x03, {0xF0, 'x'}), true, 'T', 0xF0,
                    " 1:Fm N0CALL-7 To W1AW <UI pid=F0 Len=1 >[09:05:07]\rx\r"},
        MonitorCase{"I with poll", frameWith("N0CALL-7", "W1AW", 0xB4, {0xCF, 'a', 'b'}), false, 'I', 0xCF,
                    " 1:Fm N0CALL-7 To W1AW <I P R5 S2 pid=CF Len=2 >[09:05:07]\rab\r"},
        MonitorCase{"RR final", frameWith("N0CALL-7", "W1AW", 0xF1, {}, false), false, 'S', 0,
                    " 1:Fm N0CALL-7 To W1AW <RR F R7 >[09:05:07]\r"},
        MonitorCase{"RNR", frameWith("N0CALL-7", "W1AW", 0x25, {}), false, 'S', 0,
                    " 1:Fm N0CALL-7 To W1AW <RNR R1 >[09:05:07]\r"},
        MonitorCase{"REJ", frameWith("N0CALL-7", "W1AW", 0x49, {}), false, 'S', 0,
                    " 1:Fm N0CALL-7 To W1AW <REJ R2 >[09:05:07]\r"},
        MonitorCase{"SABM", frameWith("N0CALL-7", "W1AW", 0x3F, {}), false, 'S', 0,
                    " 1:Fm N0CALL-7 To W1AW <SABM P >[09:05:07]\r"},
        MonitorCase{"DISC", frameWith("N0CALL-7", "W1AW", 0x43, {}), false, 'S', 0,
                    " 1:Fm N0CALL-7 To W1AW <DISC >[09:05:07]\r"},
        MonitorCase{"UA", frameWith("N0CALL-7", "W1AW", 0x73, {}, false), false, 'S', 0,
                    " 1:Fm N0CALL-7 To W1AW <UA F >[09:05:07]\r"},
        MonitorCase{"DM", frameWith("N0CALL-7", "W1AW", 0x0F, {}, false), false, 'S', 0,
                    " 1:Fm N0CALL-7 To W1AW <DM >[09:05:07]\r"},
        MonitorCase{"FRMR with its information", frameWith("N0CALL-7", "W1AW", 0x87, {'a', 'b', 'c'}, false), false,
                    'S', 0, " 1:Fm N0CALL-7 To W1AW <FRMR Len=3 >[09:05:07]\rabc\r"},
        MonitorCase{"undefined U", frameWith("N0CALL-7", "W1AW", 0xEF, {}), false, 'S', 0,
                    " 1:Fm N0CALL-7 To W1AW <U ctl=EF >[09:05:07]\r"}));

TEST(AgwMonitorText, NothingForAFrameThatIsNotAX25) {
    // splitAX25 refuses this text at its second byte: 'o' is 6F, and a set low bit is not allowed
    // inside a callsign.
    EXPECT_FALSE(agwMonitorMessage(bytesOf("not a frame"), false, 0, std::tm{}).has_value());
}

}  // namespace
}  // namespace qav
