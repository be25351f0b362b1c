#include "station/modem/click_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qav::dsp {
namespace {

TEST(ClickLimiterTest, LeavesASteadyToneAloneAndHoldsAClickToTheToneSize) {
    ClickLimiter limiter(12000);
    double worstChange = 0;
    // From silence the limit takes a tenth of a second to open to the tone.
    for (int i = 0; i < 12000; ++i) {
        const float x = static_cast<float>(std::sin(6.283185307179586 * 1200 * i / 12000.0));
        const float y = limiter.push(x);
        if (i > 3000) worstChange = std::max(worstChange, std::fabs(static_cast<double>(y - x)));
    }
    EXPECT_EQ(worstChange, 0.0);
    // A click 20 times the tone's size comes out barely above the tone's peak.
    const float click = limiter.push(20.0f);
    EXPECT_GT(click, 1.0f);
    EXPECT_LT(click, 1.2f);
    EXPECT_GT(limiter.push(-20.0f), -1.2f);
    limiter.reset();
    EXPECT_EQ(limiter.push(20.0f), 20.0f);
}

// The limiter takes the square root only near the limit; what it gives must
// be what clipping every sample at the limit gives, to the bit, also for
// samples just inside or just outside it.
TEST(ClickLimiterTest, ClipsExactlyAsAtTheLimitComputedForEverySample) {
    ClickLimiter limiter(12000);
    const float follow = static_cast<float>(1.0 / (0.02 * 12000));
    float meanSquare = 0;
    uint32_t seed = 99;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        float x = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
        if (i % 997 == 0) x *= 40;  // a click
        const float limit = 1.6f * std::sqrt(meanSquare);
        // Samples on the limit and one step either side of it.
        if (i % 50 == 1) x = std::nextafter(limit, (i % 3 == 0) ? 0.0f : 1e9f) * ((i & 1) ? 1.0f : -1.0f);
        if (i % 50 == 2) x = -limit;
        // And a few millionths inside it, where the square alone decides.
        if (i % 50 == 3) x = limit * (1.0f - 1e-6f * static_cast<float>(i % 4));
        const float expected = meanSquare > 0 ? std::clamp(x, -limit, limit) : x;
        meanSquare += follow * (expected * expected - meanSquare);
        ASSERT_EQ(limiter.push(x), expected) << i;
        ASSERT_TRUE(std::isfinite(meanSquare)) << i;
    }
}

}  // namespace
}  // namespace qav::dsp
