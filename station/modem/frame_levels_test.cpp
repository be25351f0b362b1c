#include "station/modem/frame_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/channel_model.h"

namespace qav {
namespace {

double fraction(double dbfs) { return std::pow(10.0, dbfs / 20); }

// A frame with its flags, as a sender with the given tone amplitudes sends it.
std::vector<int16_t> frameAudio(double mark, double space, double noiseRms = 0) {
    Result<Bytes> frame = makeAX25("K1ABC-7", "APRS", "WIDE1-1", "!4237.14N/07120.83W-levels of a frame heard");
    EXPECT_TRUE(frame.ok());
    channel::SenderShape shape;
    shape.Mark = mark;
    shape.Space = space;
    channel::Audio audio = channel::afskAudio(hdlcBits(frame.Value, 4, 2), shape);
    if (noiseRms > 0) channel::addWhiteNoise(audio, noiseRms, 7);
    return channel::toSamples(audio);
}

TEST(FrameLevels, LevelsFromQuietToNearFullScaleReadWithinOneDb) {
    for (double dbfs : {-40.0, -33.0, -26.0, -20.0, -14.0, -9.0, -6.0, -3.0, -1.0}) {
        SCOPED_TRACE(dbfs);
        const FrameLevels levels = measureFrameLevels(frameAudio(fraction(dbfs), fraction(dbfs)));
        EXPECT_NEAR(levels.LevelDbfs, dbfs, 1.0);
        EXPECT_NEAR(levels.MarkDbfs, dbfs, 1.0);
        EXPECT_NEAR(levels.SpaceDbfs, dbfs, 1.0);
        EXPECT_NEAR(levels.twistDb(), 0.0, 1.0);
        EXPECT_FALSE(levels.Clipping);
    }
}

TEST(FrameLevels, TwistEitherWayReadsWithinOneDb) {
    // The tones around -12 dBFS, tilted as pre-emphasis (space up) or
    // de-emphasis (space down) leaves them; with and without noise 20 dB
    // below the weaker tone.
    for (double twist : {9.0, 6.0, 3.0, 0.0, -3.0, -6.0, -9.0}) {
        for (bool noisy : {false, true}) {
            SCOPED_TRACE(testing::Message() << "twist " << twist << (noisy ? " in noise" : ""));
            const double markDb = -12 + twist / 2, spaceDb = -12 - twist / 2;
            const double noise = noisy ? fraction(std::min(markDb, spaceDb) - 20) / std::sqrt(2.0) : 0;
            const FrameLevels levels = measureFrameLevels(frameAudio(fraction(markDb), fraction(spaceDb), noise));
            EXPECT_NEAR(levels.twistDb(), twist, 1.0);
            EXPECT_NEAR(levels.MarkDbfs, markDb, 1.0);
            EXPECT_NEAR(levels.SpaceDbfs, spaceDb, 1.0);
        }
    }
}

TEST(FrameLevels, ClippingIsMarkedOnlyWhenSamplesReachFullScale) {
    EXPECT_TRUE(measureFrameLevels(frameAudio(1.6, 1.6)).Clipping);
    EXPECT_TRUE(measureFrameLevels(frameAudio(1.0, 1.0)).Clipping);
    EXPECT_FALSE(measureFrameLevels(frameAudio(0.95, 0.95)).Clipping);
}

TEST(FrameLevels, SilenceAndNoSamplesReadAsNoLevel) {
    const FrameLevels silent = measureFrameLevels(std::vector<int16_t>(4800, 0));
    EXPECT_EQ(silent.LevelDbfs, kNoLevelDbfs);
    EXPECT_EQ(silent.MarkDbfs, kNoLevelDbfs);
    EXPECT_EQ(silent.SpaceDbfs, kNoLevelDbfs);
    EXPECT_EQ(measureFrameLevels(SampleView()).LevelDbfs, kNoLevelDbfs);
}

TEST(FrameLevels, TextGivesEveryFigureWithOneDecimal) {
    FrameLevels levels;
    levels.LevelDbfs = -18.24;
    levels.MarkDbfs = -21.0;
    levels.SpaceDbfs = -23.5;
    EXPECT_EQ(frameLevelsText(levels), "level -18.2 dBFS, mark -21.0, space -23.5 dBFS, twist +2.5 dB");
    levels.Clipping = true;
    levels.SpaceDbfs = -18.0;
    EXPECT_EQ(frameLevelsText(levels), "level -18.2 dBFS, mark -21.0, space -18.0 dBFS, twist -3.0 dB, clipping");
}

}  // namespace
}  // namespace qav
