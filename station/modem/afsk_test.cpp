#include "station/modem/afsk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "station/modem/ax25.h"
#include "station/modem/bell202.h"
#include "station/modem/demod.h"

namespace qav {
namespace {

using Bits = std::vector<uint8_t>;

constexpr double kTwoPi = 6.283185307179586;

const Bits kFlagBits = {0, 1, 1, 1, 1, 1, 1, 0};

Bits repeatFlag(int n) {
    Bits out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), kFlagBits.begin(), kFlagBits.end());
    return out;
}

Bytes frameOf(std::string_view src, std::string_view dst, std::string_view path, std::string_view info) {
    Result<Bytes> r = makeAX25(src, dst, path, info);
    EXPECT_TRUE(r.ok()) << r.Err.message();
    return r.Value;
}

TEST(AfskHdlcBits, StuffingCarriesAcrossBytes) {
    const Bytes ff = {0xFF, 0xFF};
    const Bits expected = {1, 1, 1, 1, 1, 0, 1, 1, 1, /**/ 1, 1, 0, 1, 1, 1, 1, 1, 0, 1};
    EXPECT_EQ(hdlcBits(ff, 0, 0), expected);

    // A 0 bit (bit 0 of 0xFE) resets the count; bit 0 of 0x7E sent as data is stuffed.
    const Bytes mixed = {0xFE, 0x7E};
    const Bits expectedMixed = {0, 1, 1, 1, 1, 1, 0, 1, 1, /**/ 0, 1, 1, 1, 1, 1, 0, 1, 0};
    EXPECT_EQ(hdlcBits(mixed, 0, 0), expectedMixed);
}

TEST(AfskHdlcBits, FlagsAreNotStuffed) {
    Bits expected = repeatFlag(3);
    const Bits data = {0, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), data.begin(), data.end());
    Bits tail = repeatFlag(2);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(hdlcBits(Bytes{0x00}, 3, 2), expected);
    EXPECT_EQ(hdlcBits(Bytes{}, 0, 0), Bits{});
}

struct LengthCase {
    const char* name;
    Bytes frame;
    size_t bits;     // at 45 leading and 12 trailing flags
    size_t samples;  // modulate at 300 ms, 80 ms
};

TEST(AfskModulate, LengthsAtCallerSettings) {
    const LengthCase cases[] = {
        {"hello, one stuff bit in FE", frameOf("N0CALL", "APRS", "", "hello"), 641, 25640},
        {"with path, no stuff bit", frameOf("N0CALL-7", "APRS", "WIDE1-1,WIDE2-1", "hello"), 752, 30080},
        {"empty frame, flags only", Bytes{}, 456, 18240},
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(hdlcBits(c.frame, 45, 12).size(), c.bits) << c.name;
        EXPECT_EQ(modulate(c.frame, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude).size(),
                  c.samples)
            << c.name;
    }
}

TEST(AfskModulate, FlagCountsFromDurations) {
    struct Case {
        int delayMs, tailMs;
        size_t flags;  // leading + trailing
    } cases[] = {
        {0, 0, 4},      // both raised to 2
        {5, 0, 4},      // (6 + 7) / 8 = 1, raised to 2
        {7, 0, 4},      // (8 + 7) / 8 = 1, raised to 2
        {-50, -1, 4},   // nonsense durations still give the minimum
        {14, 0, 4},     // (16 + 7) / 8 = 2
        {20, 0, 5},     // (24 + 7) / 8 = 3
        {0, 20, 5},
        {300, 80, 57},  // 45 + 12
        {301, 80, 58},  // 361 bit times round up to 46 flags
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modulate(Bytes{}, c.delayMs, c.tailMs, 0.65).size(), c.flags * 8 * 40)
            << c.delayMs << " ms / " << c.tailMs << " ms";
    }
}

// Which tone fills each 40-sample bit period: correlation with both tones.
std::vector<double> tonePerBit(const std::vector<int16_t>& s) {
    std::vector<double> tones;
    for (size_t start = 0; start + 40 <= s.size(); start += 40) {
        double power[2];
        const double freqs[2] = {1200.0, 2200.0};
        for (int t = 0; t < 2; ++t) {
            double c = 0, q = 0;
            for (size_t k = 0; k < 40; ++k) {
                const double w = kTwoPi * freqs[t] * static_cast<double>(k) / 48000.0;
                c += s[start + k] * std::cos(w);
                q += s[start + k] * std::sin(w);
            }
            power[t] = c * c + q * q;
        }
        tones.push_back(power[0] > power[1] ? 1200.0 : 2200.0);
    }
    return tones;
}

TEST(AfskModulate, NrziOntoTonesFromMark) {
    const Bytes frame = frameOf("N0CALL-7", "APRS", "WIDE1-1,WIDE2-1", "hello");
    const std::vector<int16_t> s = modulate(frame, 300, 80, 0.65);
    const Bits bits = hdlcBits(frame, 45, 12);
    const std::vector<double> tones = tonePerBit(s);
    ASSERT_EQ(tones.size(), bits.size());

    // The first flag: 0 switches to space, six 1s stay, the closing 0 returns to mark.
    const std::vector<double> firstFlag = {2200, 2200, 2200, 2200, 2200, 2200, 2200, 1200};
    EXPECT_EQ(std::vector<double>(tones.begin(), tones.begin() + 8), firstFlag);

    double tone = 1200;
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == 0) tone = tone == 1200 ? 2200 : 1200;
        ASSERT_EQ(tones[i], tone) << "bit " << i;
    }
}

TEST(AfskModulate, ContinuousPhaseAndPeak) {
    const Bytes frame = frameOf("N0CALL", "APRS", "", "hello");
    const std::vector<int16_t> s = modulate(frame, 300, 80, 0.65);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0], 0);
    // The start of the burst is a 2200 Hz sine from phase 0.
    for (int j = 0; j < 40; ++j) {
        const double expected = std::sin(kTwoPi * 2200.0 * j / 48000.0) * 32767 * 0.65;
        EXPECT_LE(std::abs(s[j] - expected), 1.0) << "sample " << j;
    }
    int peak = 0, maxStep = 0;
    for (size_t j = 0; j < s.size(); ++j) {
        peak = std::max(peak, std::abs(static_cast<int>(s[j])));
        if (j > 0) maxStep = std::max(maxStep, std::abs(s[j] - s[j - 1]));
    }
    EXPECT_EQ(peak, 21298);
    // A jump in phase at a tone change would show as a step above the
    // steepest slope of a 2200 Hz sine at this amplitude (21298 x 0.288 = 6133).
    EXPECT_LE(maxStep, 6134);
}

TEST(AfskModulate, AmplitudeScalesAndIsClamped) {
    const Bytes frame = frameOf("N0CALL", "APRS", "", "hello");
    auto peakOf = [&](double amplitude) {
        int peak = 0;
        for (int16_t v : modulate(frame, 0, 0, amplitude)) peak = std::max(peak, std::abs(static_cast<int>(v)));
        return peak;
    };
    EXPECT_EQ(peakOf(0.0), 0);
    EXPECT_EQ(peakOf(1.0), 32767);
    EXPECT_EQ(peakOf(3.0), 32767);
    EXPECT_EQ(peakOf(-1.0), 0);
}

// The flag between two frames closes the first and opens the second: the
// burst is the single frames' bits with the flags that would join them
// shared.
TEST(AfskBurst, FramesShareTheLeadTheTailAndOneFlagBetweenEach) {
    const Bytes a = frameOf("N0CALL", "APRS", "", "hello");
    const Bytes b = {0xFF, 0x7E, 0x00};
    const Bits single = hdlcBits(a, 3, 2);
    EXPECT_EQ(hdlcBurstBits({a}, 3, 2), single);

    Bits expected = hdlcBits(a, 3, 1);
    const Bits second = hdlcBits(b, 0, 2);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(hdlcBurstBits({a, b}, 3, 2), expected);

    EXPECT_EQ(hdlcBurstBits({}, 3, 2), repeatFlag(5));
    EXPECT_EQ(modulateBurst({a}, 300, 80, 0.65), modulate(a, 300, 80, 0.65));
}

TEST(AfskBurst, EveryFrameOfABurstDecodesInOrder) {
    const std::vector<Bytes> frames = {frameOf("N0CALL", "APRS", "WIDE1-1", "one"),
                                       frameOf("N0CALL-7", "APQAV", "", "two, a little longer than the first"),
                                       frameOf("W1AW", "APRS", "WIDE2-2", "three")};
    const std::vector<int16_t> burst =
        modulateBurst(frames, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude);
    const DecodeResult r = decodeBell202(SampleView(burst.data(), burst.size()));
    ASSERT_EQ(r.Frames.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(r.Frames[i].Frame, frames[i]) << i;
}

}  // namespace
}  // namespace qav
