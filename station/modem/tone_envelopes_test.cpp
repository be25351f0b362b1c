#include "station/modem/tone_envelopes.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace qav::dsp
