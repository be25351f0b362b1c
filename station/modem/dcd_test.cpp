/*
 * Checks the carrier detector against synthetic blocks built to sit just on either side of its
 * limits: block length, loudness, number of loud windows and tonal share. Small helpers make the
 * blocks, and one table pairs each with the expected decision and confidence. Further tests call
 * the detector from several threads on one block and run the start-up self-test.
 */
#include "station/modem/dcd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "station/modem/afsk.h"
#include "station/modem/ax25.h"

namespace qav {
namespace {

using Samples = std::vector<int16_t>;

constexpr double kTwoPi = 6.283185307179586;

// A steady tone, rounded to the nearest sample value.
Samples tone(size_t n, double hz, double peak) {
    Samples out(n);
    for (size_t j = 0; j < n; ++j) out[j] = static_cast<int16_t>(std::lround(std::sin(kTwoPi * hz * j / 48000.0) * peak));
    return out;
}

// Windows of 40 samples: 'T' a full cycle of 1200 Hz (tonal, ratio 0.5),
// 'C' a constant level (loud, but its tone powers are near 0), '.' silence.
Samples windows(const std::string& pattern) {
    // Each character adds 40 samples, matching the detector's window, so the pattern maps one to
    // one onto judged windows. A 'C' window has a tone ratio below 0.01.
    Samples out;
    for (char w : pattern) {
        for (size_t k = 0; k < 40; ++k) {
            double v = 0;
            if (w == 'T') v = std::sin(kTwoPi * 1200.0 * k / 48000.0) * 20000;
            if (w == 'C') v = 5000;
            out.push_back(static_cast<int16_t>(std::lround(v)));
        }
    }
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The block followed by a partial window of a loud constant level.
Samples withTail(Samples s, size_t n) {
    // With 39 samples the tail falls one short of a window. Were it judged, ten tonal windows
    // would become 10 of 11 and the exact confidence of 1 would fail.
    s.insert(s.end(), n, 20000);
    return s;
}

Samples whiteNoise(size_t n, double sigma) {
    // A fixed seed repeats the same noise on each run. White noise spreads its energy, giving a
    // tone ratio of about 1/40 = 0.025 on average, far below 0.38.
    std::mt19937 rng(42);
    std::normal_distribution<double> dist(0.0, sigma);
    Samples out(n);
    // Limited before the cast, since a normal distribution has no upper bound and an out-of-range
    // value would not fit 16 bits.
    for (int16_t& v : out) v = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(dist(rng)))));
    return out;
}

Samples selfTestBurst() {
    Result<Bytes> frame = makeAX25("K1ABC", "APRS", "WIDE1-1", "QAV BETA DCD TEST");
    EXPECT_TRUE(frame.ok());
    Samples s = modulate(frame.Value, 300, 80, 0.65);
    // Cuts the burst to its opening flags, which fill the first 14400 samples; the frame itself is
    // not reached.
    s.resize(4096);
    return s;
}

struct DcdCase {
    const char* name;
    Samples block;
    bool asserted;
    double confidence;  // exact, or < 0 for "at least 0.4"
};

TEST(DcdBell202, Table) {
    // Peaks for the wanted RMS values. A window's energy is about 40 × 79² = 249640 for the first
    // and 40 × 81² = 262440 for the second, either side of the floor of 256000.
    const double rms79 = 79 * std::sqrt(2.0), rms81 = 81 * std::sqrt(2.0);
    // Patterns ending in dots pad with silent windows, which must not lower the confidence: 10
    // tonal windows and 92 silent ones still give 1.
    const DcdCase cases[] = {
        {"399 samples of full-scale tone", tone(399, 1200, 32767), false, 0},
        {"400 samples at 0.65: 10 loud windows", tone(400, 1200, 32767 * 0.65), true, 1},
        {"silence", Samples(4096, 0), false, 0},
        {"RMS 79: never judged", tone(4096, 1200, rms79), false, 0},
        {"RMS 81: judged", tone(4096, 1200, rms81), true, 1},
        {"steady space tone", tone(4096, 2200, 20000), true, 1},
        {"9 loud windows", windows(repeat("T", 9) + repeat(".", 93)), false, 0},
        {"10 loud windows", windows(repeat("T", 10) + repeat(".", 92)), true, 1},
        {"4 of 10 tonal", windows("TCTCTCTCCC"), true, 0.4},
        {"39 of 100 tonal", windows(repeat("T", 39) + repeat("C", 61) + "..."), false, 0.39},
        {"trailing partial window ignored", withTail(windows(repeat("T", 10)), 39), true, 1},
        {"loud white noise", whiteNoise(4096, 8000), false, 0},
        {"self-test flags", selfTestBurst(), true, -1},
    };
    for (const DcdCase& c : cases) {
        const DCDResult r = bell202DCD(c.block);
        EXPECT_EQ(r.Asserted, c.asserted) << c.name;
        if (c.confidence >= 0) {
            // Exact equality holds because the confidence is a single division: 4 / 10 and 39 /
            // 100 round to the same doubles as the literals 0.4 and 0.39.
            EXPECT_EQ(r.Confidence, c.confidence) << c.name;
        } else {
            EXPECT_GE(r.Confidence, 0.4) << c.name;
        }
    }
}

TEST(DcdBell202, SameResultFromThreadsStartingTogether) {
    const Samples block = selfTestBurst();
    // Sized before the threads start, so each writes its own element through a reference that
    // stays valid.
    std::vector<DCDResult> results(4);
    std::vector<std::thread> threads;
    for (DCDResult& r : results) threads.emplace_back([&] { r = bell202DCD(block); });
    // All threads must finish before the results are read.
    for (std::thread& t : threads) t.join();
    for (const DCDResult& r : results) {
        EXPECT_TRUE(r.Asserted);
        EXPECT_EQ(r.Confidence, results[0].Confidence);
    }
}

// Ties detector and modulator together: a change to the levels or timing of either that stops
// flags from asserting fails here.
TEST(DcdSelfTest, PassesWithTheModulator) {
    const Error err = validateDCDCore();
    EXPECT_FALSE(err.failed()) << err.message();
}

}  // namespace
}  // namespace qav
