/*
 * Checks the KISS code in isolation: encoding, decoding, parameter commands and the persistence
 * rule. Two tables drive parameterised tests, one for escaping and one for command bytes, while
 * the single tests feed hand-written streams to a decoder and compare the messages that come out.
 * Several streams are decoded both whole and in pieces, since the result must not depend on where
 * the chunks are cut. The gate is tested with scripted draws, so each decision can be predicted.
 */
#include "station/link/kiss.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace qav {
namespace {

Bytes hex(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<KissMessage> decodeAll(const Bytes& stream) {
    KissDecoder d;
    std::vector<KissMessage> out;
    d.feed(stream, out);
    return out;
}

// One decoder sees the stream in chunks of one byte, so its state has to carry over at every
// position, inside escapes too.
std::vector<KissMessage> decodeByteByByte(const Bytes& stream) {
    KissDecoder d;
    std::vector<KissMessage> out;
    for (uint8_t b : stream) d.feed(ByteView(&b, 1), out);
    return out;
}

struct EscapeCase {
    const char* name;
    Bytes data;
    Bytes body;  // between the type byte and the closing FEND
};

// GoogleTest finds this by its name and prints the case name on failure instead of the raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class KissEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(KissEscapes, EncodeAndDecodeAreInverse) {
    const EscapeCase& c = GetParam();
    Bytes frame = kissDataFrame(c.data);
    // Data 0xC0 0x41 has to give C0 00 DB DC 41 C0: the contents are escaped, the two outer FENDs
    // are not.
    EXPECT_EQ(frame, cat({hex({0xC0, 0x00}), c.body, hex({0xC0})}));

    for (const auto& messages : {decodeAll(frame), decodeByteByByte(frame)}) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Kind, KissKind::Data);
        EXPECT_EQ(messages[0].Port, 0);
        EXPECT_EQ(messages[0].Data, c.data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KissEscapes,
    ::testing::Values(EscapeCase{"plain", hex({0x41, 0x42}), hex({0x41, 0x42})},
                      EscapeCase{"FEND first", hex({0xC0, 0x41}), hex({0xDB, 0xDC, 0x41})},
                      EscapeCase{"FESC last", hex({0x41, 0xDB}), hex({0x41, 0xDB, 0xDD})},
                      EscapeCase{"TFEND and TFESC alone stay", hex({0xDC, 0xDD}), hex({0xDC, 0xDD})},
                      EscapeCase{"escapes side by side", hex({0xDB, 0xC0, 0xC0, 0xDB}),
                                 hex({0xDB, 0xDD, 0xDB, 0xDC, 0xDB, 0xDC, 0xDB, 0xDD})}));

TEST(KissDataFrame, PortInTheHighNibble) {
    EXPECT_EQ(kissDataFrame(hex({0x41}), 3), hex({0xC0, 0x30, 0x41, 0xC0}));
}

struct CommandCase {
    Bytes frame;  // between FENDs
    KissKind kind;
    int port;
    Bytes data;
};

class KissCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(KissCommands, DecodeToTheirKindPortAndData) {
    const CommandCase& c = GetParam();
    // Frames in this table must hold neither FEND nor FESC, since they are placed between the
    // FENDs without escaping.
    std::vector<KissMessage> m = decodeAll(cat({hex({0xC0}), c.frame, hex({0xC0})}));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Kind, c.kind);
    EXPECT_EQ(m[0].Port, c.port);
    EXPECT_EQ(m[0].Data, c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KissCommands,
    ::testing::Values(CommandCase{hex({0x00, 0x82}), KissKind::Data, 0, hex({0x82})},
                      CommandCase{hex({0x20, 0x82}), KissKind::Data, 2, hex({0x82})},
                      CommandCase{hex({0x01, 30}), KissKind::TxDelay, 0, hex({30})},
                      CommandCase{hex({0x02, 127}), KissKind::Persistence, 0, hex({127})},
                      CommandCase{hex({0x03, 20}), KissKind::SlotTime, 0, hex({20})},
                      CommandCase{hex({0x04, 5}), KissKind::TxTail, 0, hex({5})},
                      CommandCase{hex({0x15, 1}), KissKind::FullDuplex, 1, hex({1})},
                      CommandCase{hex({0x06, 1, 2, 3}), KissKind::SetHardware, 0, hex({1, 2, 3})},
                      CommandCase{hex({0x06}), KissKind::SetHardware, 0, Bytes()},
                      CommandCase{hex({0xFF}), KissKind::Return, 0, Bytes()},
                      // A parameter without its value, and command codes KISS does not define.
                      CommandCase{hex({0x01}), KissKind::Unknown, 0, hex({0x01})},
                      CommandCase{hex({0x35}), KissKind::Unknown, 3, hex({0x35})},
                      CommandCase{hex({0x07, 9}), KissKind::Unknown, 0, hex({0x07, 9})},
                      CommandCase{hex({0x0E, 9}), KissKind::Unknown, 0, hex({0x0E, 9})}));

TEST(KissDecoder, IgnoresBytesBeforeTheFirstFendAndEmptyFrames) {
    // The leading bytes include an escape pair, which must have no effect while the decoder waits
    // for its first FEND; the runs of FENDs before and after the one real frame give empty frames.
    Bytes stream = cat({hex({0x00, 0x41, 0xDB, 0xDC}), hex({0xC0, 0xC0, 0xC0}), kissDataFrame(hex({0x41})),
                        hex({0xC0, 0xC0})});
    std::vector<KissMessage> m = decodeAll(stream);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Data, hex({0x41}));
}

TEST(KissDecoder, FramesSharingFendsSplitAnywhere) {
    // Back-to-back frames may share one FEND; the chunks cut through escapes.
    Bytes stream = hex({0xC0, 0x00, 0x41, 0xDB, 0xDC, 0xC0, 0x01, 0x20, 0xC0, 0x00, 0xDB, 0xDD, 0x42, 0xC0});
    // Every split of the 14 bytes is tried, including an empty first or second chunk; a cut at 4
    // falls between 0xDB and 0xDC.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        KissDecoder d;
        std::vector<KissMessage> m;
        d.feed(ByteView(stream.data(), cut), m);
        d.feed(ByteView(stream.data() + cut, stream.size() - cut), m);
        ASSERT_EQ(m.size(), 3u) << "cut at " << cut;
        EXPECT_EQ(m[0].Data, hex({0x41, 0xC0}));
        EXPECT_EQ(m[1].Kind, KissKind::TxDelay);
        EXPECT_EQ(m[2].Data, hex({0xDB, 0x42}));
    }
}

TEST(KissDecoder, AFrameWithoutItsEndIsHeldUntilTheFendComes) {
    KissDecoder d;
    std::vector<KissMessage> m;
    d.feed(hex({0xC0, 0x00, 0x41, 0x42}), m);
    EXPECT_TRUE(m.empty());
    d.feed(hex({0x43, 0xC0}), m);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Data, hex({0x41, 0x42, 0x43}));
}

TEST(KissDecoder, TheLongestAX25FrameFitsAndOneByteMoreIsReportedOnce) {
    ASSERT_EQ(kMaxAX25FrameBytes, 328u);
    Bytes longest(kMaxAX25FrameBytes, 0x41);
    longest.back() = 0xC0;  // escaped, so the limit counts decoded bytes
    // Encoded, the last byte takes two, but decoded the frame is 1 + 328 = 329 bytes, exactly the
    // limit.
    std::vector<KissMessage> fits = decodeByteByByte(kissDataFrame(longest));
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0].Kind, KissKind::Data);
    EXPECT_EQ(fits[0].Data, longest);

    // A client that never ends its frame: reported as it passes the limit,
    // never again, and the next frame after a FEND is decoded as usual.
    KissDecoder d;
    std::vector<KissMessage> m;
    d.feed(hex({0xC0, 0x20}), m);
    Bytes flood(100000, 0x41);
    // The type byte is already held, so 328 more bytes fill the buffer to 329 without a report;
    // the single byte after them passes the limit.
    d.feed(ByteView(flood.data(), kMaxAX25FrameBytes), m);
    EXPECT_TRUE(m.empty());
    d.feed(hex({0x41}), m);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Kind, KissKind::Oversize);
    // The port comes from the type byte 0x20 fed at the start.
    EXPECT_EQ(m[0].Port, 2);
    // All of these bytes are skipped, so they add no message before the next FEND.
    d.feed(flood, m);
    d.feed(cat({hex({0xC0}), kissDataFrame(hex({0x42}))}), m);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].Kind, KissKind::Data);
    EXPECT_EQ(m[1].Data, hex({0x42}));
}

TEST(KissDecoder, ABadEscapeDropsItsFrameOnly) {
    // FESC then a plain byte; FESC then FEND, which still ends the frame.
    Bytes stream = cat({hex({0xC0, 0x00, 0x41, 0xDB, 0x41, 0x42, 0xDB, 0xDC, 0xC0}), kissDataFrame(hex({0x43})),
                        hex({0x00, 0x41, 0xDB, 0xC0}), kissDataFrame(hex({0x44}))});
    // The first frame's tail 0x42 0xDB 0xDC is skipped without a second report. The frame with
    // 0x43 shows that decoding restarts at the FEND, and its closing FEND opens the next bad
    // frame.
    for (const auto& m : {decodeAll(stream), decodeByteByByte(stream)}) {
        ASSERT_EQ(m.size(), 4u);
        EXPECT_EQ(m[0].Kind, KissKind::BadEscape);
        EXPECT_EQ(m[1].Data, hex({0x43}));
        EXPECT_EQ(m[2].Kind, KissKind::BadEscape);
        EXPECT_EQ(m[3].Data, hex({0x44}));
    }
}

TEST(KissParamsTest, ParameterCommandsSetTheirParameterAndNothingElse) {
    struct Case {
        KissKind kind;
        int value;
        KissParams expected;
    };
    // Each value differs from its parameter's default, so a command that did nothing would fail;
    // FullDuplex 2 checks that a value other than 1 also switches it on.
    const Case cases[] = {
        {KissKind::TxDelay, 30, {30, 63, 10, 0, false}},  {KissKind::Persistence, 255, {50, 255, 10, 0, false}},
        {KissKind::SlotTime, 0, {50, 63, 0, 0, false}},   {KissKind::TxTail, 7, {50, 63, 10, 7, false}},
        {KissKind::FullDuplex, 2, {50, 63, 10, 0, true}},
    };
    for (const Case& c : cases) {
        KissParams p;
        EXPECT_TRUE(applyKissCommand(p, KissMessage{c.kind, 0, hex({c.value})}));
        EXPECT_EQ(p.TxDelay10ms, c.expected.TxDelay10ms);
        EXPECT_EQ(p.Persistence, c.expected.Persistence);
        EXPECT_EQ(p.SlotTime10ms, c.expected.SlotTime10ms);
        EXPECT_EQ(p.TxTail10ms, c.expected.TxTail10ms);
        EXPECT_EQ(p.FullDuplex, c.expected.FullDuplex);
    }
    KissParams p;
    // Starts from true so that the value 0 is seen to switch it off.
    p.FullDuplex = true;
    EXPECT_TRUE(applyKissCommand(p, KissMessage{KissKind::FullDuplex, 0, hex({0})}));
    EXPECT_FALSE(p.FullDuplex);
    // Data, SetHardware and an empty parameter message are turned down, and the delay keeps its
    // default of 50.
    EXPECT_FALSE(applyKissCommand(p, KissMessage{KissKind::Data, 0, hex({9})}));
    EXPECT_FALSE(applyKissCommand(p, KissMessage{KissKind::SetHardware, 0, hex({9})}));
    EXPECT_FALSE(applyKissCommand(p, KissMessage{KissKind::TxDelay, 0, Bytes()}));
    EXPECT_EQ(p.TxDelay10ms, 50);
}

TEST(PersistenceGateTest, TransmitsWhenTheDrawIsAtMostPersistence) {
    // The draws are used up in order, and a decision that must not draw leaves the next one in
    // place; the later check for an empty queue shows that all six were taken.
    std::deque<uint8_t> draws = {64, 200, 63, 0, 255, 255};
    PersistenceGate gate([&draws] {
        uint8_t r = draws.front();
        draws.pop_front();
        return r;
    });
    KissParams p;  // persistence 63
    EXPECT_EQ(gate.decide(false, p), ChannelAccess::WaitSlot);  // 64
    EXPECT_EQ(gate.decide(true, p), ChannelAccess::WaitClear);  // busy: no draw
    EXPECT_EQ(gate.decide(false, p), ChannelAccess::WaitSlot);  // 200
    EXPECT_EQ(gate.decide(false, p), ChannelAccess::Transmit);  // 63
    // At persistence 0 only a draw of 0 transmits, one chance in 256.
    p.Persistence = 0;
    EXPECT_EQ(gate.decide(false, p), ChannelAccess::Transmit);  // 0
    EXPECT_EQ(gate.decide(false, p), ChannelAccess::WaitSlot);  // 255
    p.Persistence = 255;
    EXPECT_EQ(gate.decide(false, p), ChannelAccess::Transmit);  // 255: always
    EXPECT_TRUE(draws.empty());

    p.FullDuplex = true;  // no carrier sense and no draw
    // The queue is empty by now, so this decision must come without a draw.
    EXPECT_EQ(gate.decide(true, p), ChannelAccess::Transmit);
    // The default slot time of 10 steps of 10 ms gives 100 ms.
    EXPECT_EQ(slotDuration(KissParams{}), std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace qav
