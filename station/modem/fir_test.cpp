#include "station/modem/fir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace qav::dsp {
namespace {

// Peak output of the decimator for a sine of hz at 48 kHz, after it settles.
double peakThrough(Decimator& d, double hz) {
    double peak = 0;
    float y;
    for (int i = 0; i < 48000; ++i) {
        if (d.push(static_cast<float>(std::sin(6.283185307179586 * hz * i / 48000.0)), y) && i > 1000)
            peak = std::max(peak, std::fabs(static_cast<double>(y)));
    }
    return peak;
}

TEST(DecimatorTest, PassesTheToneBandKeepsEveryFourthOutputAndStopsWhatWouldAlias) {
    const std::vector<float> taps = lowPassTaps(5500, 48000, 32);
    EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-6);
    Decimator d(taps, 4);
    int outputs = 0;
    float y;
    for (int i = 0; i < 4000; ++i) outputs += d.push(1.0f, y);
    EXPECT_EQ(outputs, 1000);
    EXPECT_NEAR(y, 1.0f, 1e-5);
    for (double hz : {1200.0, 2200.0}) EXPECT_NEAR(peakThrough(d, hz), 1.0, 0.05) << hz;
    // 9.8 kHz would land on 2.2 kHz at 12 kHz.
    EXPECT_LT(peakThrough(d, 9800), 0.01);
    d.reset();
    EXPECT_FALSE(d.push(1.0f, y));
}

// Whatever stretches the input comes in, each output is the same to the
// bit: the long stretches are summed several outputs at a time, the single
// samples one output at a time.
TEST(DecimatorTest, GivesTheSameOutputsToTheBitHoweverTheInputIsCut) {
    std::vector<float> input(5000);
    uint32_t seed = 12345;
    for (float& x : input) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(static_cast<int32_t>(seed) >> 16);
    }
    const std::vector<float> taps = lowPassTaps(5500, 48000, 32);
    Decimator one(taps, 4);
    std::vector<float> expected;
    float y;
    for (float x : input)
        if (one.push(x, y)) expected.push_back(y);
    ASSERT_EQ(expected.size(), input.size() / 4);
    for (size_t chunk : {size_t{3}, size_t{8}, size_t{37}, size_t{1000}, input.size()}) {
        Decimator d(taps, 4);
        std::vector<float> got;
        for (size_t at = 0; at < input.size(); at += chunk) d.push(input.data() + at, std::min(chunk, input.size() - at), got);
        ASSERT_EQ(got.size(), expected.size()) << chunk;
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << chunk << " at " << i;
    }
}

}  // namespace
}  // namespace qav::dsp
