#include "station/modem/click_limiter.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace qav::dsp
