/*
 * Tests the repeat decision, the path rewrite, the fingerprint, the address walk, alias
 * recognition and the FCS on hand-made frames. uiFrame builds frames from a path written as in the
 * monitor line, and rawFrame builds them from bare address fields; both end with a matching FCS,
 * so a refusal comes from what the test changed. expectOutcome ties the parts together: it runs
 * the transform and compares the result with a frame built directly from the expected path.
 */
#include "station/digi/digipeat.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "station/modem/ax25.h"

namespace qav {
namespace {

// A refused result or fingerprint must carry this digest, not a leftover one.
constexpr Sha256Digest kNoDigest{};

// A UI frame from source to APRS with information "test" unless told; a "*"
// behind a path entry sets that entry's H bit, as the monitor line shows it.
Bytes uiFrame(const std::string& path, const std::string& info = "test", const std::string& source = "K1ABC") {
    // For "N1XYZ*,WIDE2-1" the loop cuts at index 6, drops the star and marks entry 0, then takes
    // the rest up to the end at 14. makeAX25 gets "N1XYZ,WIDE2-1". With no path the loop does not
    // run.
    std::string plain;
    std::vector<size_t> marked;
    size_t index = 0;
    for (size_t start = 0; start < path.size();) {
        size_t comma = path.find(',', start);
        if (comma == std::string::npos) comma = path.size();
        std::string entry = path.substr(start, comma - start);
        if (!entry.empty() && entry.back() == '*') {
            entry.pop_back();
            marked.push_back(index);
        }
        plain += (plain.empty() ? "" : ",") + entry;
        ++index;
        start = comma + 1;
    }
    Result<Bytes> built = makeAX25(source, "APRS", plain, info);
    EXPECT_TRUE(built.ok()) << built.Err.message();
    // The H bits are set on the frame without its FCS, which is then computed anew; with the old
    // one the transform would refuse the frame.
    Bytes body(built.Value.begin(), built.Value.end() - 2);
    // 14 bytes of destination and source come first, then 7 per entry, with the SSID byte at 6 in
    // each: entry 1 has its H bit in byte 14 + 7 + 6 = 27.
    for (size_t i : marked) body[14 + 7 * i + 6] |= 0x80;
    return withFCS(body);
}

// A frame from raw address fields, for what makeAX25 never builds.
Bytes rawFrame(const std::vector<std::array<uint8_t, 7>>& fields, uint8_t control = 0x03, uint8_t pid = 0xF0,
               const std::string& info = "test") {
    // The fields go in as given, in the order destination, source, path. The caller sets the
    // extension bits, so malformed address lists are possible.
    Bytes body;
    for (const auto& f : fields) body.insert(body.end(), f.begin(), f.end());
    body.push_back(control);
    body.push_back(pid);
    body.insert(body.end(), info.begin(), info.end());
    return withFCS(body);
}

Config digiConfig(const std::string& mode, int64_t maxHops = 2) {
    Config cfg = defaultConfig();
    // Keying has to be a transmitting kind, as receive-only would stop the transform before the
    // mode matters. maxHops has an effect in New-N mode.
    cfg.Keying = "VOX";
    cfg.DigiMode = mode;
    cfg.DigiCall = "N0TST-1";
    cfg.DigiMaxHops = maxHops;
    return cfg;
}

void expectNotRepeated(const DigipeatResult& r) {
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Frame.empty());
    EXPECT_TRUE(r.Text.empty());
    EXPECT_EQ(r.Fingerprint, kNoDigest);
}

// The outcome for a received frame: the path of the repeated frame as the
// monitor line writes it, or nullptr when the frame is not repeated.
void expectOutcome(const Bytes& in, const Config& cfg, const char* expectedPath) {
    // The input must come from K1ABC to APRS with the information "test", because the expected
    // text and frame are built with those defaults.
    DigipeatResult r = transformDigipeat(in, cfg);
    if (expectedPath == nullptr) {
        expectNotRepeated(r);
        return;
    }
    // A failed ASSERT leaves this helper but not the calling test, so the remaining rows still
    // run.
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Text, std::string("K1ABC>APRS,") + expectedPath + ": test");
    // Compares whole frames, so the H, reserved and extension bits and the new FCS are checked
    // along with the text.
    EXPECT_EQ(r.Frame, uiFrame(expectedPath));
    EXPECT_EQ(r.Fingerprint, digiFingerprint(in).Digest);
}

// One received path and the path expected back under each configuration; nullptr means the frame
// is not repeated.
struct DecisionRow {
    const char* received;
    const char* fillIn;
    const char* newN2;
    const char* newN1;
    const char* otherMode;
};

TEST(DigiTransform, DecisionTable) {
    const char* kOwn = "N0TST-1*";
    // Rows with R entries probe the address limit. Eight entries make ten addresses: WIDE2-2 would
    // need an eleventh and is refused, while WIDE2-1 is replaced in place and passes. Nine entries
    // make eleven, which the walk refuses even for the own call. "N1XYZ,WIDE1-1" shows that an
    // unknown first hop blocks the alias behind it, and "WIDE1-1*,WIDE2-1*" that a path with no
    // hop left ends there.
    const DecisionRow rows[] = {
        {"N0TST-1", kOwn, kOwn, kOwn, kOwn},
        {"N0TST", nullptr, nullptr, nullptr, nullptr},
        {"N0TST-2", nullptr, nullptr, nullptr, nullptr},
        {"WIDE1-1", kOwn, kOwn, kOwn, nullptr},
        {"WIDE2-1", nullptr, kOwn, kOwn, nullptr},
        {"WIDE2-2", nullptr, "N0TST-1*,WIDE2-1", nullptr, nullptr},
        {"R1*,R2*,R3*,R4*,R5*,R6*,R7*,WIDE2-2", nullptr, nullptr, nullptr, nullptr},
        {"R1*,R2*,R3*,R4*,R5*,R6*,R7*,WIDE2-1", nullptr, "R1*,R2*,R3*,R4*,R5*,R6*,R7*,N0TST-1*",
         "R1*,R2*,R3*,R4*,R5*,R6*,R7*,N0TST-1*", nullptr},
        {"R1*,R2*,R3*,R4*,R5*,R6*,R7*,R8*,WIDE1-1", nullptr, nullptr, nullptr, nullptr},
        {"R1*,R2*,R3*,R4*,R5*,R6*,R7*,R8*,N0TST-1", nullptr, nullptr, nullptr, nullptr},
        {"WIDE1-2", nullptr, nullptr, nullptr, nullptr},
        {"WIDE2-3", nullptr, nullptr, nullptr, nullptr},
        {"WIDE3-1", nullptr, nullptr, nullptr, nullptr},
        {"WIDE3-3", nullptr, nullptr, nullptr, nullptr},
        {"WIDE7-7", nullptr, nullptr, nullptr, nullptr},
        {"WIDE1", nullptr, nullptr, nullptr, nullptr},
        {"WIDE2", nullptr, nullptr, nullptr, nullptr},
        {"WIDE", nullptr, nullptr, nullptr, nullptr},
        {"WIDE8-1", nullptr, nullptr, nullptr, nullptr},
        {"RELAY", nullptr, nullptr, nullptr, nullptr},
        {"TRACE2-2", nullptr, nullptr, nullptr, nullptr},
        {"N1XYZ*,WIDE2-1", nullptr, "N1XYZ*,N0TST-1*", "N1XYZ*,N0TST-1*", nullptr},
        {"WIDE1-1,WIDE2-1", "N0TST-1*,WIDE2-1", "N0TST-1*,WIDE2-1", "N0TST-1*,WIDE2-1", nullptr},
        {"WIDE1-1,WIDE2-2", "N0TST-1*,WIDE2-2", "N0TST-1*,WIDE2-2", "N0TST-1*,WIDE2-2", nullptr},
        {"WIDE2-2,WIDE1-1", nullptr, "N0TST-1*,WIDE2-1,WIDE1-1", nullptr, nullptr},
        {"N0TST-1*,WIDE2-1", nullptr, "N0TST-1*,N0TST-1*", "N0TST-1*,N0TST-1*", nullptr},
        {"WIDE1-1*,N0TST-1", "WIDE1-1*,N0TST-1*", "WIDE1-1*,N0TST-1*", "WIDE1-1*,N0TST-1*", "WIDE1-1*,N0TST-1*"},
        {"N1XYZ,WIDE1-1", nullptr, nullptr, nullptr, nullptr},
        {"WIDE1-1*,WIDE2-1*", nullptr, nullptr, nullptr, nullptr},
    };
    const Config fillIn = digiConfig("WIDE1-1 FILL-IN");
    const Config newN2 = digiConfig("WIDE1/WIDE2 NEW-N", 2);
    const Config newN1 = digiConfig("WIDE1/WIDE2 NEW-N", 1);
    // Mode texts that match no known mode, among them a known one in lower case. They do not count
    // as OFF: the own call is still repeated, aliases are not.
    const Config others[] = {digiConfig("wide1/wide2 new-n"), digiConfig("PACKET"), digiConfig("")};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.received);
        Bytes in = uiFrame(row.received);
        {
            SCOPED_TRACE("fill-in");
            expectOutcome(in, fillIn, row.fillIn);
        }
        {
            SCOPED_TRACE("New-N, 2 hops");
            expectOutcome(in, newN2, row.newN2);
        }
        {
            SCOPED_TRACE("New-N, 1 hop");
            expectOutcome(in, newN1, row.newN1);
        }
        for (const auto& other : others) {
            SCOPED_TRACE("mode \"" + other.DigiMode + "\"");
            expectOutcome(in, other, row.otherMode);
        }
    }
}

TEST(DigiTransform, SettingsThatDisableRepeating) {
    // The own call passes in every column of the table above, so its refusal here shows that the
    // setting stops the transform before the path is looked at.
    Bytes own = uiFrame("N0TST-1");
    Bytes wide = uiFrame("WIDE1-1");
    std::vector<std::pair<const char*, Config>> cases;
    cases.push_back({"mode OFF", digiConfig("OFF")});
    Config receiveOnly = digiConfig("WIDE1/WIDE2 NEW-N");
    receiveOnly.Keying = "RECEIVE ONLY";
    cases.push_back({"receive only", receiveOnly});
    // Calls that parseAddr must refuse, such as one with an underscore, an SSID of 16, which does
    // not fit four bits, and a call of seven letters where the field holds six.
    for (const char* call : {"", "   ", "N0_TST", "N0TST-16", "TOOLONG-1"}) {
        Config c = digiConfig("WIDE1/WIDE2 NEW-N");
        c.DigiCall = call;
        cases.push_back({call, c});
    }
    for (const auto& [name, cfg] : cases) {
        SCOPED_TRACE(name);
        expectNotRepeated(transformDigipeat(own, cfg));
        expectNotRepeated(transformDigipeat(wide, cfg));
    }

    Config lowerCase = digiConfig("WIDE1-1 FILL-IN");
    // The configured call may have spaces around it and lower case letters; the frame still goes
    // out with N0TST-1.
    lowerCase.DigiCall = " n0tst-1 ";
    expectOutcome(wide, lowerCase, "N0TST-1*");
}

TEST(DigiTransform, OnlyIntactUIFramesAreRepeated) {
    const Config cfg = digiConfig("WIDE1/WIDE2 NEW-N");
    std::vector<std::array<uint8_t, 7>> fields = {encAddr("APRS", 0, false), encAddr("K1ABC", 0, false),
                                                  encAddr("WIDE1", 1, true)};
    // The untouched frame must be repeated first, otherwise the refusals below would prove nothing
    // about the byte they change.
    ASSERT_TRUE(transformDigipeat(rawFrame(fields), cfg).Ok);
    expectNotRepeated(transformDigipeat(rawFrame(fields, 0x03, 0xCF), cfg));
    // 0x13 is the UI control byte 0x03 with the poll/final bit, 0x10, set.
    expectNotRepeated(transformDigipeat(rawFrame(fields, 0x13, 0xF0), cfg));

    Bytes badFCS = uiFrame("WIDE1-1");
    // Two FCS bytes end the frame, so size - 3 is the last information byte. The FCS is left as it
    // was and no longer fits.
    badFCS[badFCS.size() - 3] ^= 0x01;
    expectNotRepeated(transformDigipeat(badFCS, cfg));

    Bytes truncated = uiFrame("WIDE1-1");
    // One byte below the 18 that two addresses and the trailer need.
    truncated.resize(17);
    expectNotRepeated(transformDigipeat(truncated, cfg));
    expectNotRepeated(transformDigipeat(ByteView(), cfg));

    // Two addresses and no path: there is no hop to act on.
    expectNotRepeated(transformDigipeat(uiFrame(""), cfg));
}

TEST(DigiTransform, AliasTextIsTrimmedAndUpperCased) {
    const Config cfg = digiConfig("WIDE1-1 FILL-IN");
    // With SSID 1 the whole alias field gives way to the own call, so the lower case letters leave
    // no trace and the outcome equals a frame built from "N0TST-1*".
    Bytes lower = rawFrame({encAddr("APRS", 0, false), encAddr("K1ABC", 0, false), encAddr("wide1", 1, true)});
    expectOutcome(lower, cfg, "N0TST-1*");
    // The space padding of a short alias vanishes when the field is decoded.
    Bytes padded = rawFrame({encAddr("APRS", 0, false), encAddr("K1ABC", 0, false), encAddr(" WIDE1", 1, true)});
    expectOutcome(padded, cfg, "N0TST-1*");
}

TEST(DigiTransform, HopFieldKeepsItsOwnBitsAndSourceIsNotExamined) {
    const Config cfg = digiConfig("WIDE1/WIDE2 NEW-N");
    // Reserved bits cleared on the received hop: the decremented hop keeps
    // them as received, only its SSID changes.
    Bytes in = uiFrame("WIDE2-2");
    Bytes body(in.begin(), in.end() - 2);
    // Byte 20 is the SSID byte of the first path field. The mask 0x9F clears the two reserved
    // bits, turning 0x65 into 0x05.
    body[14 + 6] &= 0x9F;
    DigipeatResult r = transformDigipeat(withFCS(body), cfg);
    ASSERT_TRUE(r.Ok);
    // The own call is inserted as a field of its own, which pushes the alias from offset 14 to 21.
    ASSERT_EQ(r.Frame.size(), in.size() + 7);
    EXPECT_EQ(r.Frame[14 + 6], 0xE2);          // own call, SSID 1, H set
    // The received 0x05 keeps its extension bit, 0x05 & 0xE1 = 0x01, and the new count adds 1 <<
    // 1, giving 0x03.
    EXPECT_EQ(r.Frame[21 + 6], 0x03);          // WIDE2, SSID 1, still last, H clear
    EXPECT_EQ(r.Text, "K1ABC>APRS,N0TST-1*,WIDE2-1: test");

    // The frame's source is this station's own call. The transform looks at the hops alone and
    // repeats it; holding back a packet already repeated is left to the duplicate table.
    Bytes echo = uiFrame("N1XYZ*,WIDE2-1", "test", "N0TST-1");
    DigipeatResult back = transformDigipeat(echo, cfg);
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(back.Text, "N0TST-1>APRS,N1XYZ*,N0TST-1*: test");
}

TEST(DigiFingerprint, IgnoresThePathAndTheCommandBits) {
    // Without a path the source is the last address and has the extension bit set. The frames
    // compared below have it clear there, so they match only because the mask removes it.
    Fingerprint direct = digiFingerprint(uiFrame(""));
    ASSERT_TRUE(direct.Ok);
    EXPECT_NE(direct.Digest, kNoDigest);

    Bytes commandBits = uiFrame("WIDE2-2");
    Bytes body(commandBits.begin(), commandBits.end() - 2);
    // Bytes 6 and 13 are the SSID bytes of destination and source, where bit 7 is the command bit.
    body[6] |= 0x80;
    body[13] |= 0x80;
    for (const Bytes& frame : {uiFrame("WIDE1-1"), uiFrame("WIDE2-2"), uiFrame("N1XYZ*,WIDE2-1"),
                               uiFrame("N0TST-1*,N0TST-1*"), withFCS(body)}) {
        Fingerprint fp = digiFingerprint(frame);
        EXPECT_TRUE(fp.Ok);
        EXPECT_EQ(fp.Digest, direct.Digest);
    }

    // Copies repeated once and twice still share the original's fingerprint.
    const Config cfg = digiConfig("WIDE1/WIDE2 NEW-N");
    DigipeatResult once = transformDigipeat(uiFrame("WIDE2-2"), cfg);
    ASSERT_TRUE(once.Ok);
    EXPECT_EQ(digiFingerprint(once.Frame).Digest, direct.Digest);
    // The station's own output goes in again. Its first open hop is now WIDE2-1, so the transform
    // repeats it a second time; the unchanged fingerprint is what lets the scheduler recognise the
    // copy.
    DigipeatResult twice = transformDigipeat(once.Frame, cfg);
    ASSERT_TRUE(twice.Ok);
    EXPECT_EQ(twice.Text, "K1ABC>APRS,N0TST-1*,N0TST-1*: test");
    EXPECT_EQ(twice.Fingerprint, direct.Digest);

    // Other information or another source SSID makes a different packet. The mask 0x7E keeps the
    // SSID bits, so K1ABC and K1ABC-1 stay apart.
    EXPECT_NE(digiFingerprint(uiFrame("", "test2")).Digest, direct.Digest);
    EXPECT_NE(digiFingerprint(uiFrame("", "test", "K1ABC-1")).Digest, direct.Digest);

    Fingerprint none = digiFingerprint(Bytes(17, 0x82));
    EXPECT_FALSE(none.Ok);
    EXPECT_EQ(none.Digest, kNoDigest);
}

TEST(DigiAddressWalk, ReportsEveryField) {
    Bytes in = uiFrame("N1XYZ-3*,WIDE2-2");
    // The bits are changed without a new FCS, which the walk does not check; transformDigipeat
    // would refuse this frame.
    in[6] |= 0x80;   // command bit on the destination
    in[13] |= 0x80;  // and on the source: neither is a repeat mark
    AddressWalk walk = ax25AddressPositions(in);
    ASSERT_TRUE(walk.Ok);
    ASSERT_EQ(walk.Addresses.size(), 4u);
    // Four addresses of 7 bytes put the control byte at 28.
    EXPECT_EQ(walk.ControlOffset, 28u);
    struct Expected {
        size_t offset;
        const char* call;
        int ssid;
        bool last;
        bool repeated;
    };
    const Expected expected[] = {
        {0, "APRS", 0, false, false},
        {7, "K1ABC", 0, false, false},
        {14, "N1XYZ", 3, false, true},
        {21, "WIDE2", 2, true, false},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(walk.Addresses[i].offset, expected[i].offset);
        EXPECT_EQ(walk.Addresses[i].call, expected[i].call);
        EXPECT_EQ(walk.Addresses[i].ssid, expected[i].ssid);
        EXPECT_EQ(walk.Addresses[i].last, expected[i].last);
        EXPECT_EQ(walk.Addresses[i].repeated, expected[i].repeated);
    }

    // Eight path entries with destination and source make ten addresses, the most the walk
    // accepts; control then follows at 70.
    AddressWalk ten = ax25AddressPositions(uiFrame("R1,R2,R3,R4,R5,R6,R7,R8"));
    ASSERT_TRUE(ten.Ok);
    EXPECT_EQ(ten.Addresses.size(), 10u);
    EXPECT_EQ(ten.ControlOffset, 70u);
}

TEST(DigiAddressWalk, RefusesMalformedAddressFields) {
    // Address characters are stored shifted left by one, so 0x40 is a space. The last byte has
    // SSID 0 and no extension bit, so the walk would go on past it if the call were not blank.
    const std::array<uint8_t, 7> blank = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x60};
    struct Case {
        const char* name;
        Bytes frame;
    };
    // Fill bytes of 0x82 read as the letter A and have bit 0 clear, so no field built from them
    // ends the list. In 25 bytes three addresses end exactly at the limit of 21 and the fourth
    // does not fit; in 18 bytes two end at 14 and the third does not fit. The 17-byte frame fails
    // on its size before a field is read.
    const Case cases[] = {
        {"shorter than 18 bytes", Bytes(17, 0x82)},
        {"extension bit on the destination", rawFrame({encAddr("APRS", 0, true), encAddr("K1ABC", 0, true)})},
        {"blank callsign", rawFrame({encAddr("APRS", 0, false), blank, encAddr("WIDE1", 1, true)})},
        {"eleven addresses", uiFrame("R1,R2,R3,R4,R5,R6,R7,R8,R9")},
        {"no extension bit before the trailer", Bytes(25, 0x82)},
        {"address running into the FCS", Bytes(18, 0x82)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddressWalk walk = ax25AddressPositions(c.frame);
        EXPECT_FALSE(walk.Ok);
        // Fields read before the failure must not remain: callers may not see half a walk.
        EXPECT_TRUE(walk.Addresses.empty());
    }
}

TEST(DigiWideAlias, Recognition) {
    struct Case {
        const char* text;
        int n;  // 0: no alias
    };
    // 0 can stand for no alias because n starts at 1. Blanks around the text and letter case do
    // not matter, but a second digit or an attached SSID does.
    const Case cases[] = {
        {"WIDE1", 1}, {"WIDE7", 7}, {"wide2", 2}, {" Wide3\t", 3}, {"WIDE", 0},  {"WIDE0", 0},
        {"WIDE8", 0}, {"WIDE12", 0}, {"WIDEX", 0}, {"XIDE1", 0},   {"", 0},      {"WIDE1-1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<int> n = parseWideAlias(c.text);
        EXPECT_EQ(n.value_or(0), c.n);
    }
}

TEST(DigiRebuildFCS, AppendsTheCheckLowByteFirst) {
    // The usual test input for CRC routines; the CRC-16 used by AX.25 gives 0x906E for it, so 0x6E
    // comes first.
    const std::string check = "123456789";
    Bytes out = withFCS(ByteView(reinterpret_cast<const uint8_t*>(check.data()), check.size()));
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[9], 0x6E);
    EXPECT_EQ(out[10], 0x90);

    Bytes frame = uiFrame("WIDE1-1");
    // Taking the FCS off and computing it again must give the same frame, which the helpers above
    // depend on when they change a frame's body.
    EXPECT_EQ(withFCS(ByteView(frame.data(), frame.size() - 2)), frame);
}

TEST(DigiSelfTest, Passes) {
    // The start-up check must hold in the test build too; its message names the path that failed.
    Error err = validateDigipeaterCore();
    EXPECT_FALSE(err.failed()) << err.message();
}

}  // namespace
}  // namespace qav
