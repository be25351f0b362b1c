#include "station/modem/tone_envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qav::dsp {
namespace {

struct Strengths {
    float Mark = 0, Space = 0;
};

Strengths after(ToneEnvelopes& t, double hz, double amplitude, double phase) {
    Strengths s;
    for (int i = 0; i < 100; ++i)
        t.push(static_cast<float>(amplitude * std::sin(6.283185307179586 * hz * i / 12000.0 + phase)), s.Mark, s.Space);
    return s;
}

TEST(ToneEnvelopesTest, EachToneShowsInItsOwnCorrelatorWhateverItsPhaseAndInProportionToItsLevel) {
    ToneEnvelopes t(12000, 14);
    for (double phase : {0.0, 1.0, 2.5}) {
        Strengths mark = after(t, 1200, 1.0, phase);
        Strengths space = after(t, 2200, 1.0, phase);
        EXPECT_GT(mark.Mark, 5 * mark.Space) << phase;
        EXPECT_GT(space.Space, 5 * space.Mark) << phase;
        EXPECT_NEAR(mark.Mark, space.Space, 0.05 * mark.Mark) << phase;
    }
    const float full = after(t, 1200, 1.0, 0).Mark;
    EXPECT_NEAR(after(t, 1200, 0.01, 0).Mark, 0.01f * full, 1e-4f * full);
    t.reset();
    float m, s;
    t.push(0, m, s);
    EXPECT_EQ(m, 0.0f);
    EXPECT_EQ(s, 0.0f);
}

// Whatever stretches the input comes in, each amplitude is the same to the
// bit: the long stretches are correlated several windows at a time, the
// single samples one window at a time.
TEST(ToneEnvelopesTest, GivesTheSameAmplitudesToTheBitHoweverTheInputIsCut) {
    std::vector<float> input(3000);
    uint32_t seed = 777;
    for (float& x : input) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
    ToneEnvelopes one(12000, 14);
    std::vector<float> marks(input.size()), spaces(input.size());
    for (size_t i = 0; i < input.size(); ++i) one.push(input[i], marks[i], spaces[i]);
    for (size_t chunk : {size_t{5}, size_t{8}, size_t{61}, input.size()}) {
        ToneEnvelopes t(12000, 14);
        std::vector<float> m(input.size()), s(input.size());
        for (size_t at = 0; at < input.size(); at += chunk) {
            const size_t n = std::min(chunk, input.size() - at);
            t.push(input.data() + at, n, m.data() + at, s.data() + at);
        }
        for (size_t i = 0; i < input.size(); ++i) {
            ASSERT_EQ(m[i], marks[i]) << chunk << " at " << i;
            ASSERT_EQ(s[i], spaces[i]) << chunk << " at " << i;
        }
    }
}

}  // namespace
}  // namespace qav::dsp
