/*
 * Runs the playback code on FakeWinmm and a fake clock, so the timeout is tested without real
 * waiting. The tests check the order of device calls, the error texts, and that no handle stays
 * open on success or failure.
 */
#include "station/audio/playback.h"

#include <gtest/gtest.h>

#include "station/audio/fake_winmm.h"

namespace qav {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// GoogleTest builds a new fixture for each test, so call counts and configured failures start
// empty.
class PlaybackTest : public ::testing::Test {
protected:
    FakeWinmm fake;
    // Must come after fake, since members are initialised in order of declaration. A
    // PreparedPlayback keeps references to mm and time; those made in a test body go away before
    // the fixture does.
    WinmmTable mm = fake.table();
    FakeClock time;
    AudioDevice device{3, "Line Out"};

    std::unique_ptr<PreparedPlayback> prepare(size_t samples) {
        auto p = preparePlayback(device, std::vector<int16_t>(samples, 100), mm, time);
        EXPECT_TRUE(p.ok()) << p.Err.message();
        return std::move(p.Value);
    }
};

TEST_F(PlaybackTest, PlaysOnTheDevicesIDAndReleasesEverythingOnClose) {
    std::vector<int16_t> samples = {1, -2, 3, 32767, -32768};
    auto prepared = preparePlayback(device, samples, mm, time);
    ASSERT_TRUE(prepared.ok());
    auto& p = prepared.Value;
    EXPECT_EQ(fake.preparedSamples(), samples);  // the header covers exactly the samples
    EXPECT_EQ(fake.openedIDs(), std::vector<uint32_t>{3});
    WaveFormat f = fake.lastFormat();
    EXPECT_EQ(f.FormatTag, 1);
    EXPECT_EQ(f.Channels, 1);
    EXPECT_EQ(f.SamplesPerSec, 48000u);
    // 48000 samples of 2 bytes on one channel.
    EXPECT_EQ(f.AvgBytesPerSec, 96000u);
    EXPECT_EQ(f.BlockAlign, 2);
    EXPECT_EQ(f.BitsPerSample, 16);
    EXPECT_EQ(f.ExtraSize, 0);

    EXPECT_FALSE(p->Play());
    p->Close();
    // The second Close must add nothing to the call list compared below.
    p->Close();
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{"waveOutOpen", "waveOutPrepareHeader", "waveOutWrite",
                                                      "waveOutReset", "waveOutUnprepareHeader", "waveOutClose"}));
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(p->Play().message(), "audio output is not prepared");
}

TEST_F(PlaybackTest, GoingAwayClosesTheDevice) {
    // The returned pointer is a temporary, destroyed at the end of this statement, so the
    // destructor alone does the closing.
    prepare(10);
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(fake.count("waveOutClose"), 1);
}

TEST_F(PlaybackTest, PrepareFailuresLeaveNothingOpen) {
    auto empty = preparePlayback(device, {}, mm, time);
    EXPECT_EQ(empty.Err.message(), "empty audio");
    EXPECT_TRUE(fake.calls().empty());

    fake.failOn("waveOutOpen", 4);
    EXPECT_EQ(preparePlayback(device, {1, 2}, mm, time).Err.message(),
              "audio output open failed (MMRESULT 4)");

    // The earlier failure was for open number 0 and is used up. The next open is number 1 and
    // succeeds, so this attempt reaches the prepare call.
    fake.failOn("waveOutPrepareHeader", 11);
    auto p = preparePlayback(device, {1, 2}, mm, time);
    EXPECT_EQ(p.Err.message(), "audio prepare failed (MMRESULT 11)");
    EXPECT_EQ(fake.openHandles(), 0u);
    // Exactly one close for the one successful open: the error path made it, and the object's
    // destructor added none.
    EXPECT_EQ(fake.count("waveOutClose"), 1);
    EXPECT_EQ(fake.count("waveOutUnprepareHeader"), 0);
}

TEST_F(PlaybackTest, WriteFailureIsReportedAndCloseStillReleases) {
    fake.failOn("waveOutWrite", 32);
    auto p = prepare(100);
    EXPECT_EQ(p->Play().message(), "audio write failed (MMRESULT 32)");
    p->Close();
    EXPECT_EQ(fake.openHandles(), 0u);
}

TEST_F(PlaybackTest, ABufferNeverMarkedDoneTimesOutAfterPlayingTimePlusThreeSecondsWithAReset) {
    fake.PlaybackCompletes = false;
    auto p = prepare(48000);  // 1 s
    SteadyTime written = time.now();
    Error err = p->Play();
    EXPECT_EQ(err.message(), "audio completion timeout");
    EXPECT_GE(time.now() - written, seconds(4));
    // Play gives up only once the time is past the deadline. At exactly 4 s it sleeps once more,
    // so it may end one 5 ms poll late.
    EXPECT_LE(time.now() - written, seconds(4) + milliseconds(5));
    for (auto s : time.sleeps()) EXPECT_EQ(s, milliseconds(5));
    // Holds only while p is alive, because its destructor would add the unprepare and close calls.
    EXPECT_EQ(fake.calls().back(), "waveOutReset");
}

TEST_F(PlaybackTest, ReturnsOnceTheDeviceMarksTheBufferDone) {
    fake.PlaybackCompletes = false;
    int polls = 0;
    time.OnSleep = [&](std::chrono::nanoseconds d) {
        EXPECT_EQ(d, milliseconds(5));
        // The buffer is finished during the 30th sleep, after 150 ms of polling, and the next look
        // at the flag must end Play without another sleep.
        if (++polls == 30) fake.finishPlayback();
    };
    auto p = preparePlayback(device, std::vector<int16_t>(48000, 1), mm, time);
    ASSERT_TRUE(p.ok());
    EXPECT_FALSE(p.Value->Play());
    EXPECT_EQ(polls, 30);
    EXPECT_EQ(fake.count("waveOutReset"), 0);
}

}  // namespace
}  // namespace qav
