#include "station/rx/block_judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "station/modem/afsk.h"
#include "station/modem/ax25.h"

namespace qav {
namespace {

using std::chrono::milliseconds;
using Samples = std::vector<int16_t>;

// A constant level: loud enough for the level carrier, no Bell 202 tones.
Samples level(int16_t v, size_t n = 4096) { return Samples(n, v); }

Samples afskBlock() {
    Result<Bytes> frame = makeAX25("N0CALL", "APRS", "", std::string(60, 'x'));
    Samples burst = modulate(frame.Value, 300, 80, 0.65);
    return Samples(burst.begin() + 20000, burst.begin() + 20000 + 4096);
}

double rmsOf(const Samples& s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    return std::sqrt(sum / double(s.size()));
}

class BlockJudgeTest : public ::testing::Test {
protected:
    BlockJudge judge;
    const SteadyTime t0 = SteadyTime(std::chrono::hours(1));
    std::vector<WindowJob> jobs;  // every job cut, in order

    SteadyTime at(double ms) const {
        return t0 + std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double, std::milli>(ms));
    }

    // One block, completed at t0 + ms, measured as the capture thread does.
    BlockVerdict feedAt(double ms, const Samples& block) {
        BlockVerdict v = judge.judge(block, measureBlock(block), at(ms));
        if (v.Job) jobs.push_back(*v.Job);
        return v;
    }
};

TEST_F(BlockJudgeTest, FirstBlockSetsTheNoiseFloorEvenWithASignalPresent) {
    Samples afsk = afskBlock();
    feedAt(0, afsk);
    EXPECT_NEAR(judge.noiseRMS(), rmsOf(afsk), 1e-6);
    feedAt(100, level(3000));  // quiet next to that floor: not busy, and the floor follows it
    EXPECT_FALSE(judge.dcdNow());
    EXPECT_NEAR(judge.noiseRMS(), 0.98 * rmsOf(afsk) + 0.02 * 3000, 1e-6);
}

TEST_F(BlockJudgeTest, NoiseRuleJudgesLoudBlocksWithoutTonesBusyAndTracksTheFloorOtherwise) {
    struct Case {
        int16_t floor, rms;
        bool busy;
        double newFloor;
    } cases[] = {
        {1000, 2300, true, 1000},   // over 2.2 x and 1300 above
        {1000, 2100, false, 1022},  // under 2.2 x the floor
        {300, 1000, false, 314},    // over 2.2 x but only 700 above
    };
    for (const Case& c : cases) {
        judge.restart(30000);
        feedAt(0, level(c.floor));
        feedAt(100, level(c.rms));
        EXPECT_EQ(judge.dcdNow(), c.busy) << c.floor << " " << c.rms;
        EXPECT_EQ(judge.busyAt(at(100)), c.busy);
        EXPECT_NEAR(judge.noiseRMS(), c.newFloor, 1e-9);
    }
}

TEST_F(BlockJudgeTest, BellTonesAreBusyAndLeaveTheFloorAlone) {
    judge.restart(30000);
    feedAt(0, level(200));
    feedAt(100, afskBlock());
    EXPECT_TRUE(judge.dcdNow());
    EXPECT_DOUBLE_EQ(judge.noiseRMS(), 200);
}

TEST_F(BlockJudgeTest, ChannelStaysBusyFor140msAfterTheLastBusyBlock) {
    judge.restart(30000);
    feedAt(0, level(1000));
    feedAt(100, afskBlock());
    feedAt(200, level(1000));
    EXPECT_FALSE(judge.dcdNow());
    struct Case {
        int ms;
        bool busy;
    } cases[] = {{100, true}, {200, true}, {239, true}, {240, false}, {5000, false}};
    for (const Case& c : cases) EXPECT_EQ(judge.busyAt(at(c.ms)), c.busy) << c.ms;
}

TEST_F(BlockJudgeTest, CarrierOnsetCutsAJobAtOnceFromTheQuietWindowAndTheNewBlock) {
    judge.restart(500);
    for (int k = 0; k < 10; ++k) feedAt(k * 85.0, level(100));
    EXPECT_EQ(jobs.size(), 0u);
    EXPECT_EQ(judge.decodeWindow(), 16000u);
    judge.recycle(level(9999, 144000));  // a longer job's storage, decoded and handed back
    feedAt(900, level(600));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].samples.size(), 16000u + 4096u);
    EXPECT_EQ(std::count(jobs[0].samples.begin(), jobs[0].samples.end(), 9999), 0);
    EXPECT_TRUE(jobs[0].carrier);
    EXPECT_EQ(std::vector<int16_t>(jobs[0].samples.end() - 4096, jobs[0].samples.end()), level(600));
}

TEST_F(BlockJudgeTest, JobsContinueFor750msAfterTheLastCarrierBlockThenTheWindowShrinks) {
    judge.restart(500);
    // 3.5 s of carrier fills the 3-s window.
    double t = 0;
    for (int k = 0; k < 41; ++k, t += 85) feedAt(t, level(600));
    const double lastCarrier = t - 85;
    EXPECT_EQ(judge.decodeWindow(), 144000u);
    size_t before = jobs.size();

    struct Step {
        double after;  // ms after the last carrier block
        bool job;
        size_t window;
    } steps[] = {
        {500, true, 144000},   // recent, and 450 ms since the last job
        {749, false, 144000},  // recent but too soon
        {750, false, 16000},   // the hang is over: no job, quiet window
        {2000, false, 16000},
    };
    BlockVerdict last;
    for (const Step& s : steps) {
        last = feedAt(lastCarrier + s.after, level(100));
        EXPECT_EQ(last.Job.has_value(), s.job) << s.after;
        EXPECT_EQ(judge.decodeWindow(), s.window) << s.after;
    }
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.back().samples.size(), 144000u);
    EXPECT_FALSE(jobs.back().carrier);
    EXPECT_FALSE(last.Carrier);
}

TEST_F(BlockJudgeTest, CaptureKeepsTheLast4sAndARestartEmptiesTheWindows) {
    for (int k = 0; k < 50; ++k) feedAt(k * 85.0, level(static_cast<int16_t>(k)));
    EXPECT_EQ(judge.captured(), 192000u);
    judge.restart(350);
    EXPECT_EQ(judge.captured(), 0u);
    EXPECT_EQ(judge.decodeWindow(), 0u);
    EXPECT_EQ(judge.noiseRMS(), 0);
}

}  // namespace
}  // namespace qav
