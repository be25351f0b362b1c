// Arbitrary bytes and audio from the air through the parser and the
// demodulator: seeded, so a failure reproduces, and meant to be run under
// AddressSanitizer and UBSan as well.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/demod.h"
#include "station/modem/well_formed_frame.h"

namespace qav {
namespace {

constexpr uint32_t kSeed = 20240601;

bool storedFcsMatches(const Bytes& frame) {
    if (frame.size() < 2) return false;
    const uint16_t stored = static_cast<uint16_t>(frame[frame.size() - 2] | (frame[frame.size() - 1] << 8));
    return crcX25(ByteView(frame.data(), frame.size() - 2)) == stored;
}

// What parseAX25 accepts must be a frame it would accept again the same way,
// whose FCS is right and whose line carries the information field unchanged.
void checkAccepted(const Bytes& frame, const std::string& line) {
    ASSERT_GE(frame.size(), 18u);
    EXPECT_TRUE(storedFcsMatches(frame));
    EXPECT_EQ(crcX25(frame) ^ 0xFFFF, 0xF0B8);
    EXPECT_EQ(parseAX25(frame), std::optional<std::string>(line));
    const size_t sep = line.find(": ");
    ASSERT_NE(sep, std::string::npos);
    EXPECT_NE(line.find('>'), std::string::npos);
    // The information field ends the frame just before the FCS, so the line
    // ends with it byte for byte.
    const size_t infoLen = line.size() - sep - 2;
    ASSERT_LE(infoLen + 18, frame.size());
    EXPECT_EQ(line.compare(line.size() - infoLen, infoLen,
                           reinterpret_cast<const char*>(frame.data() + frame.size() - 2 - infoLen), infoLen),
              0);
}

Bytes randomFrame(std::mt19937& rng) {
    static const char* const kCalls[] = {"N0CALL", "K1ABC-15", "WIDE1-1", "WIDE2-2", "APRS", "A", "Z9Z9Z9-9"};
    std::uniform_int_distribution<int> pick(0, 6), hops(0, 9), infoLen(0, 120), byte(0, 255);
    std::string path;
    for (int h = hops(rng); h > 0; --h) path += std::string(kCalls[pick(rng)]) + ",";
    std::string info;
    for (int i = infoLen(rng); i > 0; --i) info.push_back(static_cast<char>(byte(rng)));
    Result<Bytes> r = makeAX25(kCalls[pick(rng)], kCalls[pick(rng)], path, info);
    EXPECT_TRUE(r.ok()) << r.Err.message();
    return r.Value;
}

// Random address fields (spaces, H bits, the extension bit anywhere or
// nowhere), usually a UI control and PID, random information and room for
// the FCS: the shapes that reach deep into the address walk.
Bytes randomLayout(std::mt19937& rng) {
    std::uniform_int_distribution<int> count(0, 13), byte(0, 255), coin(0, 3), info(0, 40);
    static const uint8_t kChars[] = {'A' << 1, 'Z' << 1, '0' << 1, ' ' << 1, 0x41, 0x00, 0xFF};
    std::uniform_int_distribution<size_t> ch(0, sizeof kChars - 1);
    const int addresses = count(rng);
    const int lastAt = coin(rng) == 0 ? -1 : std::uniform_int_distribution<int>(0, std::max(0, addresses - 1))(rng);
    Bytes out;
    for (int a = 0; a < addresses; ++a) {
        for (int c = 0; c < 6; ++c) out.push_back(coin(rng) == 0 ? static_cast<uint8_t>(byte(rng)) : kChars[ch(rng)]);
        out.push_back(static_cast<uint8_t>((byte(rng) & 0xFE) | (a == lastAt ? 1 : 0)));
    }
    if (coin(rng) != 0) out.insert(out.end(), {0x03, 0xF0});
    for (int i = info(rng); i > 0; --i) out.push_back(static_cast<uint8_t>(byte(rng)));
    out.insert(out.end(), {0, 0});
    return out;
}

TEST(RobustParseAX25, RandomBytes) {
    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<int> len(0, 400), byte(0, 255);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // Every length; two rounds in three with a good FCS so the address
        // walk is reached, one of them with a plausible layout.
        Bytes frame(static_cast<size_t>(len(rng)));
        for (uint8_t& b : frame) b = static_cast<uint8_t>(byte(rng));
        if (round % 3 == 2) frame = randomLayout(rng);
        if (round % 3 != 0 && frame.size() >= 2) {
            const uint16_t fcs = crcX25(ByteView(frame.data(), frame.size() - 2));
            frame[frame.size() - 2] = static_cast<uint8_t>(fcs & 0xFF);
            frame[frame.size() - 1] = static_cast<uint8_t>(fcs >> 8);
        }
        // Heap copy of exact size, so ASan sees any read past the end.
        const Bytes exact(frame.begin(), frame.end());
        if (std::optional<std::string> line = parseAX25(exact)) {
            ++accepted;
            checkAccepted(exact, *line);
        }
    }
    RecordProperty("accepted", accepted);
    EXPECT_GT(accepted, 100);
}

// Addresses a station could type, the extension bit anywhere or nowhere,
// any control byte and a few bytes after it: what otherFrameLine takes has
// a good FCS, is never the monitor's, and its line ends with the bytes
// after the control byte (and PID) unchanged.
TEST(RobustOtherFrameLine, AnyControlFieldAfterTypedAddresses) {
    std::mt19937 rng(kSeed + 4);
    std::uniform_int_distribution<int> count(0, 12), byte(0, 255), coin(0, 3), rest(0, 6), letter(0, 35), len(1, 6);
    const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        const int addresses = count(rng);
        const int lastAt = coin(rng) == 0 ? -1 : std::uniform_int_distribution<int>(0, std::max(0, addresses - 1))(rng);
        Bytes frame;
        for (int a = 0; a < addresses; ++a) {
            std::string call;
            for (int c = len(rng); c > 0; --c) call.push_back(typed[static_cast<size_t>(letter(rng))]);
            const auto field = encAddr(call, byte(rng) & 15, a == lastAt);
            frame.insert(frame.end(), field.begin(), field.end());
            frame.back() |= static_cast<uint8_t>(byte(rng) & 0x80);
        }
        for (int i = rest(rng) + (coin(rng) == 0 ? 0 : 1); i > 0; --i) frame.push_back(static_cast<uint8_t>(byte(rng)));
        frame.insert(frame.end(), {0, 0});
        if (round % 3 != 0) {
            const uint16_t fcs = crcX25(ByteView(frame.data(), frame.size() - 2));
            frame[frame.size() - 2] = static_cast<uint8_t>(fcs & 0xFF);
            frame[frame.size() - 1] = static_cast<uint8_t>(fcs >> 8);
        }
        const Bytes exact(frame.begin(), frame.end());
        const std::optional<std::string> line = otherFrameLine(exact);
        if (!line) continue;
        ++accepted;
        EXPECT_TRUE(storedFcsMatches(exact));
        EXPECT_FALSE(parseAX25(exact).has_value());
        EXPECT_LE(lastAt, 9);
        const size_t close = line->find('>', line->find(": <"));
        ASSERT_NE(close, std::string::npos) << *line;
        const size_t tail = line->size() - close - 1;
        EXPECT_EQ(line->compare(close + 1, tail, reinterpret_cast<const char*>(exact.data() + exact.size() - 2 - tail), tail),
                  0);
    }
    RecordProperty("accepted", accepted);
    EXPECT_GT(accepted, 1000);
}

TEST(RobustParseAX25, BitFlipsOfValidFrames) {
    std::mt19937 rng(kSeed + 1);
    std::uniform_int_distribution<int> flips(1, 4);
    int survivors = 0;
    for (int round = 0; round < 3000; ++round) {
        const Bytes original = randomFrame(rng);
        const std::optional<std::string> line = parseAX25(original);
        ASSERT_TRUE(line);
        checkAccepted(original, *line);
        Bytes flipped = original;
        std::uniform_int_distribution<size_t> bit(0, flipped.size() * 8 - 1);
        const int n = flips(rng);
        for (int f = 0; f < n; ++f) {
            const size_t b = bit(rng);
            flipped[b / 8] ^= static_cast<uint8_t>(1u << (b % 8));
        }
        if (std::optional<std::string> got = parseAX25(flipped)) {
            // Up to three flipped bits are always caught by CRC-16/X-25; more may
            // cancel out (or cancel each other, as an even count on one bit does).
            if (flipped != original) {
                EXPECT_GE(n, 4) << "round " << round;
                ++survivors;
            }
            checkAccepted(flipped, *got);
        }
    }
    RecordProperty("survivors", survivors);
}

void checkDecoded(const DecodeResult& r) {
    std::set<std::string> lines;
    std::set<Bytes> others;
    for (const DecodedFrame& f : r.Frames) {
        if (f.UI) {
            EXPECT_TRUE(lines.insert(f.Line).second) << "line twice: " << f.Line;
            checkAccepted(f.Frame, f.Line);
        } else {
            EXPECT_TRUE(others.insert(f.Frame).second) << "frame twice: " << f.Line;
            EXPECT_EQ(otherFrameLine(f.Frame), std::optional<std::string>(f.Line));
        }
    }
    EXPECT_TRUE(r.Frames.empty() || r.CandidateSeen);
}

TEST(RobustDecode, RandomNoise) {
    std::mt19937 rng(kSeed + 2);
    std::uniform_int_distribution<int> len(0, 30000), kind(0, 2);
    std::uniform_real_distribution<double> level(0, 20000);
    for (int round = 0; round < 40; ++round) {
        std::vector<int16_t> block(static_cast<size_t>(len(rng)));
        const int k = kind(rng);
        const double sigma = level(rng);
        std::normal_distribution<double> gauss(0, sigma);
        std::uniform_int_distribution<int> full(-32768, 32767);
        for (int16_t& v : block) {
            double x = k == 0 ? gauss(rng) : k == 1 ? full(rng) : (full(rng) > 0 ? 32767 : -32768);
            v = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, x)));
        }
        checkDecoded(decodeBell202(block));
    }
}

TEST(RobustDecode, CorruptedModulatedFrames) {
    std::mt19937 rng(kSeed + 3);
    std::uniform_int_distribution<int> byte(0, 255), corruptions(0, 400), lead(0, 2000);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    int decodedIntact = 0, rounds = 30;
    for (int round = 0; round < rounds; ++round) {
        const Bytes frame = randomFrame(rng);
        std::vector<int16_t> audio(static_cast<size_t>(lead(rng)), 0);
        const std::vector<int16_t> burst = modulate(frame, 300, 80, 0.65);
        audio.insert(audio.end(), burst.begin(), burst.end());
        std::uniform_int_distribution<size_t> at(0, audio.size() - 1);
        const int n = round == 0 ? 0 : corruptions(rng);
        for (int c = 0; c < n; ++c) audio[at(rng)] = static_cast<int16_t>(sample(rng));
        const DecodeResult r = decodeBell202(audio);
        checkDecoded(r);
        if (n == 0) {
            ASSERT_EQ(r.Frames.size(), 1u);
            EXPECT_EQ(r.Frames[0].Frame, frame);
        }
        for (const DecodedFrame& f : r.Frames) decodedIntact += f.Frame == frame;
    }
    // Scattered sample errors rarely defeat every one of the 40 offsets.
    EXPECT_GE(decodedIntact, rounds / 2);
}

}  // namespace
}  // namespace qav
