/*
 * Checks address parsing, frame building, the monitor line and the checksum against fixed bytes
 * and texts. Tables drive the parameterised tests, where an expected error or line decides the
 * outcome. Tests of the receive side start from a well-formed frame, strip its FCS, change bytes
 * and add a fresh FCS, so that a refusal comes from the layout rule under test and not from the
 * checksum. The bit-flip test does the opposite and keeps the old FCS.
 */
#include "station/modem/ax25.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qav {
namespace {

// Takes ints so that expressions such as 'A' << 1 can be listed without narrowing errors; each
// value is cut to its low 8 bits.
Bytes hex(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Drops the two FCS bytes so a test can alter the body and pass it to withFCS. The frame must hold
// at least two bytes.
Bytes bodyOf(const Bytes& frame) { return Bytes(frame.begin(), frame.end() - 2); }

// EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
// function that returns Bytes. After a failure the test goes on with whatever r.Value holds.
Bytes mustMake(std::string_view src, std::string_view dst, std::string_view path, std::string_view info) {
    Result<Bytes> r = makeAX25(src, dst, path, info);
    EXPECT_TRUE(r.ok()) << r.Err.message();
    return r.Value;
}

// call and ssid are compared only when error is empty; in failing rows they are placeholders.
struct ParseAddrCase {
    std::string input;
    std::string call;
    int ssid;
    std::string error;  // empty when the address is valid
};

// Test names show the case as text, anything but printable ASCII as \xNN.
std::string shown(const std::string& text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            // Room for a backslash, an x, two digits and the closing NUL. ch has to be unsigned: a
            // negative char would be widened to int and print as more than two digits.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        }
    }
    return out + "\"";
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseAddrCase.
void PrintTo(const ParseAddrCase& c, std::ostream* os) { *os << shown(c.input); }

class Ax25ParseAddr : public ::testing::TestWithParam<ParseAddrCase> {};

// The empty error string selects the success branch, so each row tests either the parsed parts or
// the exact message.
TEST_P(Ax25ParseAddr, NormalisesOrFails) {
    const ParseAddrCase& c = GetParam();
    Result<ParsedAddr> r = parseAddr(c.input);
    if (c.error.empty()) {
        ASSERT_TRUE(r.ok()) << r.Err.message();
        EXPECT_EQ(r.Value.Call, c.call);
        EXPECT_EQ(r.Value.SSID, c.ssid);
    } else {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.Err.message(), c.error);
    }
}

// Some rows fix the order of the checks: "TOOLONGCALL-99" has two faults and must report the SSID,
// while "N0CALL--1" has a good SSID and fails on the length of "N0CALL-". 18446744073709551617 is
// 2^64 + 1, which would pass as SSID 1 if the number wrapped.
INSTANTIATE_TEST_SUITE_P(
    Table, Ax25ParseAddr,
    ::testing::Values(ParseAddrCase{" n0call-7 ", "N0CALL", 7, ""},
                      ParseAddrCase{"N0CALL", "N0CALL", 0, ""},
                      ParseAddrCase{"N0CALL-0", "N0CALL", 0, ""},
                      ParseAddrCase{"N0CALL-+5", "N0CALL", 5, ""},
                      ParseAddrCase{"\tw1aw-015\r\n", "W1AW", 15, ""},
                      // Pasted text often brings no-break and other Unicode spaces.
                      ParseAddrCase{"\xC2\xA0n0call-7\xC2\xA0", "N0CALL", 7, ""},
                      ParseAddrCase{"\xE3\x80\x80W1AW\xE2\x80\xAF", "W1AW", 0, ""},
                      ParseAddrCase{"A", "A", 0, ""},
                      ParseAddrCase{"ABCDE9-9", "ABCDE9", 9, ""},
                      ParseAddrCase{"N0CALL-16", "", 0, "invalid SSID"},
                      ParseAddrCase{"N0CALL-", "", 0, "invalid SSID"},
                      ParseAddrCase{"N0CALL-X", "", 0, "invalid SSID"},
                      ParseAddrCase{"N0CALL-+", "", 0, "invalid SSID"},
                      ParseAddrCase{"N0CALL- 5", "", 0, "invalid SSID"},
                      ParseAddrCase{"N0CALL-18446744073709551617", "", 0, "invalid SSID"},
                      ParseAddrCase{"TOOLONGCALL-99", "", 0, "invalid SSID"},
                      ParseAddrCase{"N0CALL--1", "", 0, "callsign must be 1-6 characters"},
                      ParseAddrCase{"TOOLONG", "", 0, "callsign must be 1-6 characters"},
                      ParseAddrCase{"", "", 0, "callsign must be 1-6 characters"},
                      ParseAddrCase{"  ", "", 0, "callsign must be 1-6 characters"},
                      ParseAddrCase{"-", "", 0, "invalid callsign"},
                      ParseAddrCase{"-5", "", 0, "invalid callsign"},
                      ParseAddrCase{"AB_C", "", 0, "invalid callsign"},
                      ParseAddrCase{"N0C\xC3\x84L", "", 0, "invalid callsign"},
                      ParseAddrCase{"n0c\xC3\xA4l", "", 0, "invalid callsign"},
                      ParseAddrCase{"AB C", "", 0, "invalid callsign"}));

// 'A' is 0x41 and becomes 0x82 when shifted; a padding space becomes 0x40. The last bytes are 0x60
// for SSID 0, 0x60 | 0x02 | 0x01 = 0x63 for SSID 1 with the last mark, and 0x60 | 0x1E | 0x01 =
// 0x7F for SSID 15 with it.
TEST(Ax25EncAddr, KnownFields) {
    const auto aprs = encAddr("APRS", 0, false);
    EXPECT_EQ(Bytes(aprs.begin(), aprs.end()), hex({0x82, 0xA0, 0xA4, 0xA6, 0x40, 0x40, 0x60}));
    const auto wide = encAddr("WIDE1", 1, true);
    EXPECT_EQ(Bytes(wide.begin(), wide.end()), hex({0xAE, 0x92, 0x88, 0x8A, 0x62, 0x40, 0x63}));
    const auto full = encAddr("N0CALL", 15, true);
    EXPECT_EQ(Bytes(full.begin(), full.end()), hex({0x9C, 0x60, 0x86, 0x82, 0x98, 0x98, 0x7F}));
}

TEST(Ax25NormalizedPath, DirectOnlyAsWholePath) {
    EXPECT_EQ(normalizedPath(" direct "), "");
    EXPECT_EQ(normalizedPath("Direct"), "");
    EXPECT_EQ(normalizedPath(""), "");
    // Only the ends are trimmed here. The space after the comma stays, and makeAX25 removes it
    // when it splits the path.
    EXPECT_EQ(normalizedPath(" wide1-1, wide2-1\t"), "WIDE1-1, WIDE2-1");
    EXPECT_EQ(normalizedPath("direct,wide1-1"), "DIRECT,WIDE1-1");
    // The literal is split because a hex escape takes as many hex digits as follow, and the d of
    // "direct" is one.
    EXPECT_EQ(normalizedPath("\xC2\xA0" "direct\xC2\xA0"), "");
}

TEST(Ax25MakeAX25, HelloFrameBytesAndMonitorLine) {
    const Bytes frame = mustMake("N0CALL", "APRS", "", "hello");
    // 14 address bytes, control, PID, 5 information bytes and the FCS make 23. The source's
    // seventh byte is 0x61, not 0x60, since it is the last address. The FCS is 0x58FE, low byte
    // first.
    EXPECT_EQ(frame, hex({0x82, 0xA0, 0xA4, 0xA6, 0x40, 0x40, 0x60, 0x9C, 0x60, 0x86, 0x82, 0x98,
                          0x98, 0x61, 0x03, 0xF0, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0xFE, 0x58}));
    EXPECT_EQ(parseAX25(frame), std::optional<std::string>("N0CALL>APRS: hello"));
}

// repeaters is the number of path entries that should survive splitting; it sets both the expected
// frame length and the position of the last mark.
struct PathCase {
    std::string path;
    std::string line;  // monitor line of the frame from N0CALL-7 to APRS with information "x"
    size_t repeaters;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << shown(c.path); }

class Ax25MakePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(Ax25MakePath, RepeatersAndExtensionBit) {
    const PathCase& c = GetParam();
    const Bytes frame = mustMake("N0CALL-7", "APRS", c.path, "x");
    // Without repeaters: two addresses (14), control and PID (2), "x" (1) and FCS (2) make 19.
    ASSERT_EQ(frame.size(), 19 + 7 * c.repeaters);
    EXPECT_EQ(parseAX25(frame), std::optional<std::string>(c.line));
    const size_t addresses = 2 + c.repeaters;
    for (size_t a = 0; a < addresses; ++a) {
        EXPECT_EQ(frame[7 * a + 6] & 0x01, a + 1 == addresses ? 1 : 0) << "address " << a;
        // The top three bits must read 011: bit 7 is clear in a frame that has not been repeated,
        // and the two below it are set.
        EXPECT_EQ(frame[7 * a + 6] & 0xE0, 0x60) << "address " << a;
    }
}

// DIRECT vanishes only when it is the whole path; beside another entry it is encoded as a callsign
// and counts as a repeater. The nine-entry row gives 11 addresses, the most parseAX25 accepts.
INSTANTIATE_TEST_SUITE_P(
    Table, Ax25MakePath,
    ::testing::Values(PathCase{"", "N0CALL-7>APRS: x", 0},
                      PathCase{"direct", "N0CALL-7>APRS: x", 0},
                      PathCase{"  DiReCt \t", "N0CALL-7>APRS: x", 0},
                      PathCase{" , ,", "N0CALL-7>APRS: x", 0},
                      PathCase{"DIRECT,WIDE1-1", "N0CALL-7>APRS,DIRECT,WIDE1-1: x", 2},
                      PathCase{"WIDE1-1,,WIDE2-1,", "N0CALL-7>APRS,WIDE1-1,WIDE2-1: x", 2},
                      PathCase{"wide1-1 , wide2-2", "N0CALL-7>APRS,WIDE1-1,WIDE2-2: x", 2},
                      PathCase{"\xC2\xA0wide1-1\xC2\xA0,\xC2\xA0wide2-1\xC2\xA0",
                               "N0CALL-7>APRS,WIDE1-1,WIDE2-1: x", 2},
                      PathCase{"A,B,C,D,E,F,G,H,I", "N0CALL-7>APRS,A,B,C,D,E,F,G,H,I: x", 9}));

struct MakeErrorCase {
    std::string source, destination, path;
    std::string error;
};

void PrintTo(const MakeErrorCase& c, std::ostream* os) { *os << c.error; }

class Ax25MakeError : public ::testing::TestWithParam<MakeErrorCase> {};

// Besides the message, this checks that a failed call hands back no partial frame.
TEST_P(Ax25MakeError, WrapsParseAddrMessage) {
    const MakeErrorCase& c = GetParam();
    Result<Bytes> r = makeAX25(c.source, c.destination, c.path, "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.Err.message(), c.error);
    EXPECT_TRUE(r.Value.empty());
}

// The first fault met is the one reported: TOOLONG hides the bad destination A_B, and wide2-99
// hides x_y. The quoted piece appears trimmed and in upper case, because the path is normalised
// before it is split, and a quote inside it is escaped.
INSTANTIATE_TEST_SUITE_P(
    Table, Ax25MakeError,
    ::testing::Values(MakeErrorCase{"N0CALL-16", "APRS", "", "source: invalid SSID"},
                      MakeErrorCase{"TOOLONG", "A_B", "", "source: callsign must be 1-6 characters"},
                      MakeErrorCase{"N0CALL", "", "", "destination: callsign must be 1-6 characters"},
                      MakeErrorCase{"N0CALL", "APRS", "WIDE1-1, B_D", "path \"B_D\": invalid callsign"},
                      MakeErrorCase{"N0CALL", "APRS", "wide1-1,wide2-99,x_y", "path \"WIDE2-99\": invalid SSID"},
                      MakeErrorCase{"N0CALL", "APRS", "a\"b", "path \"A\\\"B\": invalid callsign"},
                      MakeErrorCase{"N0CALL", "APRS", "WIDE1-1,DIRECTX",
                                    "path \"DIRECTX\": callsign must be 1-6 characters"}));

TEST(Ax25ParseAX25, MarksEveryRepeatedRepeater) {
    const Bytes frame = mustMake("N0CALL-7", "APRS", "WIDE1-1,WIDE2-1", "hello");
    // Four addresses (28), control and PID (2), "hello" (5) and FCS (2).
    ASSERT_EQ(frame.size(), 37u);
    struct Case {
        std::vector<size_t> hBits;  // addresses whose SSID byte gets bit 7
        std::string line;
    } cases[] = {
        {{}, "N0CALL-7>APRS,WIDE1-1,WIDE2-1: hello"},
        {{2}, "N0CALL-7>APRS,WIDE1-1*,WIDE2-1: hello"},
        {{2, 3}, "N0CALL-7>APRS,WIDE1-1*,WIDE2-1*: hello"},
        {{3}, "N0CALL-7>APRS,WIDE1-1,WIDE2-1*: hello"},
        // Bit 7 of destination and source is the C bit, not a repeat mark.
        {{0, 1}, "N0CALL-7>APRS,WIDE1-1,WIDE2-1: hello"},
    };
    for (const Case& c : cases) {
        Bytes body = bodyOf(frame);
        // Byte 6 of each 7-byte field holds the SSID, so address a has it at 7 * a + 6. Index 0 is
        // the destination, 1 the source and 2 the first repeater.
        for (size_t a : c.hBits) body[7 * a + 6] |= 0x80;
        EXPECT_EQ(parseAX25(withFCS(body)), std::optional<std::string>(c.line));
    }
}

TEST(Ax25ParseAX25, EmptyInformationIsSmallestFrame) {
    const Bytes frame = mustMake("N0CALL", "APRS", "direct", "");
    ASSERT_EQ(frame.size(), 18u);
    EXPECT_EQ(parseAX25(frame), std::optional<std::string>("N0CALL>APRS: "));
    // One byte short is refused by the length test, before the checksum is looked at.
    EXPECT_EQ(parseAX25(ByteView(frame.data(), 17)), std::nullopt);
}

TEST(Ax25ParseAX25, InformationBytesUnchanged) {
    // The length is given because the literal holds a NUL, at which a plain conversion from const
    // char* would stop.
    const std::string info("a\0b\r\n\xFF\xC3", 7);
    const Bytes frame = mustMake("N0CALL", "APRS", "", info);
    EXPECT_EQ(parseAX25(frame), std::optional<std::string>("N0CALL>APRS: " + info));
}

TEST(Ax25ParseAX25, ReceivedCallsignKeepsOddCharacters) {
    // A NUL and a lower-case letter in a received source field: no test is
    // made on them, and the NUL must not cut the line short.
    Bytes body = bodyOf(mustMake("N0CALL", "APRS", "", "z"));
    // Bytes 7 and 8 are the first two characters of the source field, stored shifted by one. N and
    // 0 become NUL and q, and the rest of the callsign stays.
    body[7] = 0x00;
    body[8] = 'q' << 1;
    EXPECT_EQ(parseAX25(withFCS(body)), std::optional<std::string>(std::string("\0qCALL>APRS: z", 14)));
}

TEST(Ax25Crc, CheckValueAndResidue) {
    const std::string check = "123456789";
    // 0x906E is the published check value of CRC-16/X-25 for these nine digits.
    EXPECT_EQ(crcX25(ByteView(reinterpret_cast<const uint8_t*>(check.data()), check.size())), 0x906E);
    EXPECT_EQ(crcX25(ByteView()), 0x0000);
    const Bytes frame = mustMake("N0CALL-7", "APRS", "WIDE1-1,WIDE2-1", "hello");
    // Running the CRC over a frame with its own FCS leaves a constant, 0xF0B8, whatever the body
    // was. The XOR undoes the final complement, since that constant is the register's value before
    // it.
    EXPECT_EQ(crcX25(frame) ^ 0xFFFF, 0xF0B8);
}

TEST(Ax25Crc, EverySingleBitFlipRefused) {
    const Bytes frame = mustMake("N0CALL-7", "APRS", "WIDE1-1,WIDE2-1", "hello");
    ASSERT_TRUE(parseAX25(frame));
    // The loop covers the FCS bytes as well as the body: 37 bytes, 296 flips. The FCS is not
    // recomputed, so the checksum has to catch each one.
    for (size_t bit = 0; bit < frame.size() * 8; ++bit) {
        Bytes flipped = frame;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_EQ(parseAX25(flipped), std::nullopt) << "bit " << bit;
    }
}

// Address fields with a good FCS that the walk must refuse or accept.
Bytes addressFields(int count, int lastAt) {
    // The index doubles as the SSID, which tells the repeated N0CALL fields apart in the monitor
    // line. A lastAt of -1 matches no index and leaves the last mark off all of them. Control and
    // PID are left for the caller to add.
    Bytes body;
    for (int i = 0; i < count; ++i) {
        const auto field = encAddr(i == 0 ? "APRS" : "N0CALL", i, i == lastAt);
        body.insert(body.end(), field.begin(), field.end());
    }
    return body;
}

TEST(Ax25ParseAX25, LayoutChecks) {
    // Offsets in this body: destination 0-6, source 7-13, control 14, PID 15, information from 16.
    const Bytes base = bodyOf(mustMake("N0CALL", "APRS", "", "hello"));
    struct Case {
        const char* name;
        Bytes body;
        bool accepted;
    };
    std::vector<Case> cases;
    cases.push_back({"unchanged", base, true});
    Bytes control = base;
    control[14] = 0x13;
    cases.push_back({"control not UI", control, false});
    Bytes pid = base;
    pid[15] = 0xCF;
    cases.push_back({"PID not F0", pid, false});
    Bytes first = base;
    first[6] |= 0x01;
    cases.push_back({"extension bit on destination", first, false});
    Bytes noExtension = base;
    // Without the mark the walk tries a third address at offset 14. It would end at 21, past the
    // limit of 23 - 4 = 19, so the frame is refused.
    noExtension[13] &= 0xFE;
    cases.push_back({"no extension bit, walk runs off", noExtension, false});
    Bytes blankDest = base;
    for (int i = 0; i < 6; ++i) blankDest[i] = 0x40;
    cases.push_back({"destination all spaces", blankDest, false});
    Bytes blankSrc = base;
    for (int i = 7; i < 13; ++i) blankSrc[i] = 0x41;  // 0x41 >> 1 is a space too
    cases.push_back({"source all spaces", blankSrc, false});

    Bytes eleven = addressFields(11, 10);
    eleven.insert(eleven.end(), {0x03, 0xF0, 'x'});
    cases.push_back({"11 addresses, last marked", eleven, true});
    Bytes elevenOpen = addressFields(11, -1);
    elevenOpen.insert(elevenOpen.end(), {0x03, 0xF0});
    // The 20 extra bytes leave room for a further address, so the refusal comes from the limit of
    // 11 addresses and not from running out of frame.
    elevenOpen.insert(elevenOpen.end(), 20, 'x');
    cases.push_back({"11 addresses, none marked", elevenOpen, false});
    // The mark sits on the twelfth address, but the walk gives up at the eleventh, which is
    // unmarked.
    Bytes twelve = addressFields(12, 11);
    twelve.insert(twelve.end(), {0x03, 0xF0, 'x'});
    cases.push_back({"12 addresses", twelve, false});
    // Exactly room for control and PID after the last address: i + 7 == length - 4.
    Bytes tight = addressFields(2, 1);
    tight.insert(tight.end(), {0x03, 0xF0});
    cases.push_back({"no information", tight, true});

    for (const Case& c : cases) {
        // withFCS gives each body a matching checksum, leaving the layout as the one reason to
        // refuse it.
        EXPECT_EQ(parseAX25(withFCS(c.body)).has_value(), c.accepted) << c.name;
    }
    EXPECT_EQ(parseAX25(withFCS(eleven)),
              std::optional<std::string>("N0CALL-1>APRS,N0CALL-2,N0CALL-3,N0CALL-4,N0CALL-5,N0CALL-6,"
                                         "N0CALL-7,N0CALL-8,N0CALL-9,N0CALL-10: x"));
}

TEST(Ax25DecodeAddress, Fields) {
    // The space between B and C disappears like the one at the end. In 0xFF the SSID bits are all
    // set, giving 15, and so is the last mark.
    const Bytes spaced = hex({'A' << 1, 'B' << 1, ' ' << 1, 'C' << 1, 'D' << 1, ' ' << 1, 0xFF});
    DecodedAddress a = decodeAddress(spaced);
    EXPECT_EQ(a.Call, "ABCD");
    EXPECT_EQ(a.SSID, 15);
    EXPECT_TRUE(a.Last);

    const auto field = encAddr("WIDE2", 2, false);
    a = decodeAddress(ByteView(field.data(), field.size()));
    EXPECT_EQ(a.Call, "WIDE2");
    EXPECT_EQ(a.SSID, 2);
    EXPECT_FALSE(a.Last);

    // Six bytes are too few for a field. The result must be the defaults, with nothing left from
    // the decode before it.
    a = decodeAddress(ByteView(field.data(), 6));
    EXPECT_EQ(a.Call, "");
    EXPECT_EQ(a.SSID, 0);
    EXPECT_FALSE(a.Last);
}

TEST(Ax25FormatAddr, SsidOnlyWhenNonZero) {
    EXPECT_EQ(formatAddr("N0CALL", 0), "N0CALL");
    EXPECT_EQ(formatAddr("N0CALL", 7), "N0CALL-7");
    EXPECT_EQ(formatAddr("WIDE2", 15), "WIDE2-15");
}

}  // namespace
}  // namespace qav
