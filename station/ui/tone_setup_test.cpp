#include "station/ui/tone_setup.h"

#include <gtest/gtest.h>

namespace qav {
namespace {

using namespace std::chrono_literals;

TEST(ToneSetup, EveryChoiceReadsAsWhatItSays) {
    EXPECT_EQ(toneForLabel("MARK 1200 Hz"), CalibrationTone::Mark);
    EXPECT_EQ(toneForLabel("SPACE 2200 Hz"), CalibrationTone::Space);
    EXPECT_EQ(toneForLabel("ALTERNATING 1200/2200"), CalibrationTone::Alternating);
    EXPECT_EQ(toneForLabel(""), std::nullopt);
    const std::chrono::milliseconds lengths[] = {5s, 10s, 20s, 30s, 60s};
    for (size_t i = 0; i < kToneLengthChoices.size(); ++i)
        EXPECT_EQ(toneLengthForLabel(kToneLengthChoices[i]), lengths[i]) << kToneLengthChoices[i];
    for (const char* odd : {"", "s", "ten s", "10", "10 seconds"}) EXPECT_EQ(toneLengthForLabel(odd), 10s) << odd;
    EXPECT_EQ(toneLengthForLabel("600 s"), 60s);
    EXPECT_EQ(toneLengthForLabel("-3 s"), 5s);
}

}  // namespace
}  // namespace qav
