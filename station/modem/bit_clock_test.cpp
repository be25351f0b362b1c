#include "station/modem/bit_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace qav::dsp {
namespace {

// Random bits sent as a ±1 discriminator at `samplesPerBit`; the share of
// them the clock decides right once it has locked, and how many decisions
// it took for the bits sent.
struct Followed {
    double Right = 0;
    long Decisions = 0;
};

Followed follow(double samplesPerBit, size_t bits) {
    std::mt19937 rng(3);
    std::vector<int> sent(bits);
    for (int& b : sent) b = (rng() & 1) ? 1 : -1;
    BitClock clock(10);
    std::vector<float> decided;
    const size_t n = static_cast<size_t>(static_cast<double>(bits) * samplesPerBit);
    for (size_t i = 0; i < n; ++i) {
        // The bit whose period this sample lies in, offset by a third of a bit.
        const size_t k = static_cast<size_t>((static_cast<double>(i) + samplesPerBit / 3) / samplesPerBit);
        float d;
        if (clock.push(static_cast<float>(sent[std::min(k, bits - 1)]), true, d)) decided.push_back(d);
    }
    Followed f;
    f.Decisions = static_cast<long>(decided.size());
    // Decisions and bits line up from some offset; the best one is the clock's.
    long best = 0;
    for (int shift = -3; shift <= 3; ++shift) {
        long right = 0;
        for (size_t i = 200; i + 3 < decided.size() && i + 3 < bits; ++i)
            right += (decided[i] > 0) == (sent[static_cast<size_t>(static_cast<long>(i) + shift)] > 0);
        best = std::max(best, right);
    }
    f.Right = static_cast<double>(best) / static_cast<double>(std::min(decided.size(), bits) - 203);
    return f;
}

TEST(BitClockTest, FollowsASenderUpToThreePercentOffWithoutSlipping) {
    for (double rate : {1.0, 1.02, 0.98, 1.03, 0.97}) {
        const size_t bits = 4000;
        Followed f = follow(10.0 / rate, bits);
        EXPECT_EQ(f.Right, 1.0) << rate;
        EXPECT_NEAR(static_cast<double>(f.Decisions), static_cast<double>(bits), 2) << rate;
    }
}

}  // namespace
}  // namespace qav::dsp
