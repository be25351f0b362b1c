#include "station/modem/fir.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace qav::dsp
