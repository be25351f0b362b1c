#include "tools/qav_modem/replay.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"
#include "station/modem/test_frames.h"
#include "station/modem/well_formed_frame.h"

namespace qav::tool {
namespace {

using Samples = std::vector<int16_t>;

Samples burst(const std::string& info) {
    Result<Bytes> frame = makeAX25("N0CALL", "APRS", "", info);
    return modulate(frame.Value, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude);
}

void append(Samples& to, const Samples& what) { to.insert(to.end(), what.begin(), what.end()); }
void silence(Samples& to, double seconds) { to.insert(to.end(), static_cast<size_t>(seconds * 48000), 0); }

std::vector<std::string> replay(const Samples& audio, int64_t threshold, ReplayStats* stats = nullptr,
                                ReplayDemods demods = {}) {
    std::vector<std::string> lines;
    StationReplay r(threshold, demods, [&](const std::string& line) { lines.push_back(line); });
    for (size_t at = 0; at < audio.size(); at += StationReplay::kBlockSamples)
        r.feed(SampleView(audio.data() + at, std::min(StationReplay::kBlockSamples, audio.size() - at)));
    if (stats) *stats = r.stats();
    return lines;
}

TEST(StationReplayTest, ReportsWhatTheStationWouldOnTheRecordingsOwnClock) {
    // The same packet 2 s and then 5 s after the first: the station reports
    // it again only once more than 3 s have passed since the last report.
    Samples audio;
    silence(audio, 1);
    append(audio, burst("again"));
    silence(audio, 2);
    append(audio, burst("again"));
    silence(audio, 2.5);
    append(audio, burst("again"));
    silence(audio, 1.5);
    ReplayStats s;
    EXPECT_EQ(replay(audio, 350, &s), (std::vector<std::string>{"N0CALL>APRS: again", "N0CALL>APRS: again"}));
    EXPECT_EQ(s.FramesReported, 2u);
    EXPECT_GT(s.JobsCut, 3u);
    EXPECT_EQ(s.JobsDecoded, s.JobsCut);
    EXPECT_NEAR(s.AudioSeconds, double(audio.size()) / 48000, 1e-9);
}

TEST(StationReplayTest, TheThresholdDecidesWhenJobsAreCutWhileTheStreamHearsEverything) {
    Samples audio;
    silence(audio, 0.5);
    append(audio, burst("quiet one"));
    silence(audio, 1);
    const std::vector<std::string> line = {"N0CALL>APRS: quiet one"};
    const ReplayDemods clockSearch{true, false}, stream{false, true};
    ReplayStats s;
    EXPECT_EQ(replay(audio, 350, &s, clockSearch), line);
    EXPECT_GT(s.JobsCut, 0u);
    EXPECT_EQ(s.BlocksStreamed, 0u);
    // The burst's RMS is about 15000: no job is ever cut.
    EXPECT_TRUE(replay(audio, 30000, &s, clockSearch).empty());
    EXPECT_EQ(s.JobsCut, 0u);
    EXPECT_EQ(replay(audio, 30000, &s, stream), line);
    EXPECT_EQ(s.BlocksStreamed, s.Blocks);
    EXPECT_EQ(s.FramesFromStream, 1u);
    // Both hear it; it is reported once, by whichever was first.
    EXPECT_EQ(replay(audio, 350, &s), line);
    EXPECT_EQ(s.FramesFromJobs + s.FramesFromStream, 1u);
    EXPECT_EQ(replay(audio, 30000, &s), line);
    EXPECT_EQ(s.FramesFromStream, 1u);
}

TEST(StationReplayTest, FramesOfOtherKindsAreCountedAndShownOnlyWhenAsked) {
    const Bytes sabm = testing::frameWith("N1CALL", "N0CALL", "", testing::Role::Command, {0x3F});
    Samples audio;
    silence(audio, 0.5);
    append(audio, modulate(sabm, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude));
    silence(audio, 0.3);
    append(audio, burst("after it"));
    silence(audio, 1);
    const std::vector<std::string> ui = {"N0CALL>APRS: after it"};
    for (bool shown : {false, true}) {
        std::vector<std::string> lines, others;
        StationReplay r(350, {}, [&](const std::string& line) { lines.push_back(line); },
                        shown ? StationReplay::LineSink([&](const std::string& line) { others.push_back(line); })
                              : nullptr);
        for (size_t at = 0; at < audio.size(); at += StationReplay::kBlockSamples)
            r.feed(SampleView(audio.data() + at, std::min(StationReplay::kBlockSamples, audio.size() - at)));
        EXPECT_EQ(lines, ui);
        EXPECT_EQ(others, shown ? std::vector<std::string>{"N0CALL>N1CALL: <SABM cmd P>"} : std::vector<std::string>{});
        EXPECT_EQ(r.stats().FramesReported, 1u);
        EXPECT_EQ(r.stats().OtherFramesFromJobs + r.stats().OtherFramesFromStream, 1u);
    }
}

// What qav-modem decode --levels prints: each frame's line ends with its
// level and tone levels, one decimal each, at the level it was sent.
TEST(StationReplayTest, LinesEndWithTheFramesLevelsWhenAsked) {
    Result<Bytes> frame = makeAX25("N0CALL", "APRS", "", "at -20 dBFS");
    Samples audio;
    silence(audio, 1);
    append(audio, modulate(frame.Value, bell202::kTxDelayMs, bell202::kTxTailMs, 0.1));
    silence(audio, 2);
    for (ReplayDemods demods : {ReplayDemods{true, false}, ReplayDemods{false, true}}) {
        std::vector<std::string> lines;
        StationReplay r(350, demods, [&](const std::string& line) { lines.push_back(line); });
        r.showLevels();
        for (size_t at = 0; at < audio.size(); at += StationReplay::kBlockSamples)
            r.feed(SampleView(audio.data() + at, std::min(StationReplay::kBlockSamples, audio.size() - at)));
        ASSERT_EQ(lines.size(), 1u);
        const std::string prefix = "N0CALL>APRS: at -20 dBFS level=";
        ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
        double level = 0, mark = 0, space = 0;
        ASSERT_EQ(std::sscanf(lines[0].c_str() + prefix.size(), "%lf mark=%lf space=%lf", &level, &mark, &space), 3)
            << lines[0];
        for (double figure : {level, mark, space}) EXPECT_NEAR(figure, -20.0, 0.5) << lines[0];
        EXPECT_NE(lines[0].find(" mark=-20.0 space=-20.0"), std::string::npos) << lines[0];
    }
}

}  // namespace
}  // namespace qav::tool
