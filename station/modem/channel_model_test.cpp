#include "station/modem/channel_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"

namespace qav::channel {
namespace {

TEST(ChannelModelTest, AnUnimpairedSenderSoundsLikeTheStationsModulator) {
    Bytes frame = makeAX25("N0CALL", "APRS", "WIDE1-1", "channel model").Value;
    std::vector<int16_t> station = modulate(frame, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude);
    SenderShape shape;
    shape.Mark = shape.Space = bell202::kTxAmplitude;
    Audio modelled = afskAudio(hdlcBits(frame, 45, 12), shape);
    ASSERT_EQ(modelled.size(), station.size());
    double worst = 0;
    for (size_t i = 0; i < station.size(); ++i)
        worst = std::max(worst, std::fabs(modelled[i] * bell202::kFullScale - station[i]));
    EXPECT_LT(worst, 2.0);  // the modulator truncates, the model does not
}

TEST(ChannelModelTest, AFastSenderIsShorterAndTiltedTonesKeepTheirLevels) {
    const std::vector<uint8_t> flags = hdlcBits(ByteView(), 100, 0);
    SenderShape fast;
    fast.Clock = 1.02;
    EXPECT_EQ(afskAudio(flags, fast).size(), static_cast<size_t>(std::ceil(800 * 40 / 1.02)));
    SenderShape tilted;
    tilted.Mark = 0.5;
    tilted.Space = 0.25;
    Audio a = afskAudio(flags, tilted);
    // A flag's first 0 turns to space, its six 1s keep it, its last 0 turns
    // back to mark: each tone peaks at its own amplitude.
    auto peak = [&](size_t from) {
        double p = 0;
        for (size_t i = from; i < from + 40; ++i) p = std::max(p, std::fabs(a[i]));
        return p;
    };
    EXPECT_NEAR(peak(0), 0.25, 0.01);
    EXPECT_NEAR(peak(7 * 40), 0.5, 0.01);
}

TEST(ChannelModelTest, NoiseHumAndClicksHaveTheirStatedSize) {
    Audio noise(480000, 0.0);
    addWhiteNoise(noise, 0.1, 7);
    EXPECT_NEAR(std::sqrt(power(noise)), 0.1, 0.001);
    Audio hum(48000, 0.0);
    addHum(hum, 50, 0.2);
    // The fundamental carries 0.2 RMS, its harmonics 1/k of it each.
    double expected = 0;
    for (int k = 1; k <= 50; ++k) expected += 0.04 / (k * k);
    EXPECT_NEAR(power(hum), expected, 0.001);
    Audio clicks(48000 * 10, 0.0);
    addClicks(clicks, 5, 0.8, 3);
    const size_t loud = static_cast<size_t>(std::count_if(clicks.begin(), clicks.end(), [](double v) { return std::fabs(v) > 0.2; }));
    EXPECT_GT(loud, 0u);
    EXPECT_LT(loud, clicks.size() / 20);
    const double peak = *std::max_element(clicks.begin(), clicks.end());
    EXPECT_GT(peak, 0.4);
    EXPECT_LT(peak, 1.2);  // 0.8 at most, unless two clicks overlap
    EXPECT_EQ(toSamples({2.0, -2.0, 0.5})[0], 32767);
    EXPECT_EQ(toSamples({2.0, -2.0, 0.5})[1], -32768);
}

}  // namespace
}  // namespace qav::channel
