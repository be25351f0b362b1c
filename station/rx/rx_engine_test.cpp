/*
 * Drives a receive engine through a fake sound card, a fake clock and hooks that record what it
 * hands out. Audio reaches the engine in two ways: blocks queued in the fake device come through
 * the real capture thread, so those tests wait for results, while feedAt sets the clock and calls
 * process on the test's own thread, so its results are there on return. Hooks may run on the
 * capture thread, so what they record is kept under one mutex. That same mutex serves a gate in
 * the Post hook that can hold the capture thread inside an update, which is how the tests imitate
 * a thread that does not end in time.
 */
#include "station/rx/rx_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "common/files.h"
#include "station/audio/fake_winmm.h"
#include "station/fake_events.h"
#include "common/test_temp_folder.h"
#include "station/rx/repeat_filter.h"

namespace qav {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Samples = std::vector<int16_t>;

// A constant level: loud enough for the level carrier, no Bell 202 tones.
Samples level(int16_t v, size_t n = 4096) { return Samples(n, v); }

// Waits for a condition met by another thread; the limit only stops a
// broken test from hanging.
template <class Pred>
bool eventually(Pred pred) {
    // Real time, not the fixture's fake clock, which moves only when told to and would never reach
    // the limit. The condition is called with no lock held, so it must lock for itself whatever it
    // reads.
    auto limit = std::chrono::steady_clock::now() + seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

// Fixture that owns the fakes, the recorded results and the engine wired to them. Members are
// initialised in the order written, and several depend on an earlier one: the table comes from the
// fake device and t0 from the fake clock.
class RXEngineTest : public ::testing::Test {
protected:
    FakeWinmm fake;
    WinmmTable mm = fake.table();
    FakeClock time;
    SteadyTime t0 = time.now();
    TestTempFolder folder;
    // Guards posts, jobs, streamed and the flags of the Post gate. Mutable because the const
    // helpers below lock it too.
    mutable std::mutex mu;
    FakeEvents told;
    std::vector<RXUpdate> posts;
    std::vector<WindowJob> jobs;
    struct Streamed {
        Samples Block;
        bool Carrier, FirstOfRun;
    };
    std::vector<Streamed> streamed;
    bool acceptJobs = true;
    // When set, the next block update blocks the capture thread until
    // releasePost().
    bool blockNextPost = false;
    // Set by the hook once the capture thread is inside the gate, so a test can tell a held thread
    // from one that has not got there yet.
    bool postBlocked = false;
    bool postReleased = false;
    std::condition_variable postCv;
    // Declared last because its hooks point into the members above; those must still exist while
    // it and its capture threads are ending.
    std::unique_ptr<RXEngine> engine;

    // Receive started on one block whose update holds the capture thread
    // until releasePost(); false when it never got there.
    bool startWithTheCaptureThreadHeld() {
        {
            // The gate is armed before Start, since the capture thread may deliver the queued
            // block as soon as it runs. The lock's scope ends before Start because the Post hook
            // takes the same mutex.
            std::lock_guard<std::mutex> lock(mu);
            blockNextPost = true;
        }
        // Level 1 lies far below the threshold of 32000, so the block gives a carrier update,
        // which the gate can hold, and not a job, which would go to Offer.
        fake.queueCapture(level(1));
        if (engine->Start(1, "Line In", 32000)) return false;
        std::unique_lock<std::mutex> lock(mu);
        return postCv.wait_for(lock, seconds(20), [this] { return postBlocked; });
    }

    void SetUp() override {
        RXEngineHooks hooks;
        hooks.Winmm = &mm;
        hooks.Time = &time;
        hooks.Events = &told;
        hooks.Post = [this](RXUpdate u) {
            std::unique_lock<std::mutex> lock(mu);
            // Recorded before the gate, so an update that is being held already shows in posted().
            posts.push_back(u);
            if (blockNextPost && u.CRC.empty()) {  // only the capture thread's block updates
                // Disarmed on first use, so one arming holds one update only.
                blockNextPost = false;
                postBlocked = true;
                postCv.notify_all();
                // The wait gives up the mutex while it sleeps, so the test thread can still read
                // the results and call releasePost(). With the predicate, a release that came
                // earlier lets the thread straight through.
                postCv.wait(lock, [this] { return postReleased; });
            }
        };
        hooks.Offer = [this](WindowJob job) {
            std::lock_guard<std::mutex> lock(mu);
            // A refused job is not recorded, so jobCount() counts accepted jobs only.
            if (!acceptJobs) return false;
            jobs.push_back(std::move(job));
            return true;
        };
        hooks.Stream = [this](SampleView block, bool carrier, bool firstOfRun) {
            std::lock_guard<std::mutex> lock(mu);
            // The view only points at the samples, so they are copied here to be compared after
            // the call.
            streamed.push_back({Samples(block.data, block.data + block.size), carrier, firstOfRun});
        };
        hooks.CaptureFile = folder.path("QAV_v1.0_BETA_Last_RX.wav");
        engine = std::make_unique<RXEngine>(hooks);
    }

    void TearDown() override {
        // Must come before the reset: the engine's destructor waits for its capture threads, and
        // one still held in the Post hook would never end. The handle count is read last, when
        // nothing can still hold a device.
        releasePost();
        engine.reset();
        EXPECT_EQ(fake.openHandles(), 0u) << "a device was left open";
    }

    void releasePost() {
        std::lock_guard<std::mutex> lock(mu);
        // Never set back to false, so after the first release the gate stays open for the rest of
        // the test.
        postReleased = true;
        postCv.notify_all();
    }

    // One block, completed at t0 + ms.
    void feedAt(double ms, const Samples& block) {
        // Sets the time from t0 instead of advancing it, so rounding does not add up over many
        // blocks. Fractions matter: 4096 samples at 48 per ms last 85.33 ms.
        time.set(t0 + std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double, std::milli>(ms)));
        engine->process(block);
    }

    std::vector<std::string> logged() const { return told.logs(); }
    std::vector<RXUpdate> posted() const {
        std::lock_guard<std::mutex> lock(mu);
        return posts;
    }
    size_t jobCount() const {
        std::lock_guard<std::mutex> lock(mu);
        return jobs.size();
    }
    bool hasLog(const std::string& line) const {
        auto l = logged();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // Counts each processed block once: it ends either as a job or as a carrier update with an
    // empty CRC. Status updates carry "--" and are left out. The count runs over the whole test,
    // not one run.
    size_t blocksSeen() const {
        std::lock_guard<std::mutex> lock(mu);
        size_t n = jobs.size();
        for (const RXUpdate& u : posts) n += (u.CRC.empty() ? 1 : 0);
        return n;
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const RXUpdate& u : posted()) {
            if (u.CRC == "--") out.push_back(u.Status);
        }
        return out;
    }
};

// The form of an engine status: "--" in the CRC field tells it from a block's carrier update,
// whose CRC is empty.
RXUpdate statusUpdate(const char* status) { return RXUpdate{false, "--", {}, {}, status}; }

// --- what the engine does with each verdict, with stated times -------------

TEST_F(RXEngineTest, TheChannelIsBusyAsJudgedWhileRunningAndNeverWhileStopped) {
    // A threshold of 30000 keeps both blocks below the level carrier, so the busy verdict has to
    // come from the second block's loudness against the first.
    ASSERT_FALSE(engine->Start(1, "Line In", 30000));
    feedAt(0, level(1000));
    feedAt(100, level(2300));  // loud next to the floor
    EXPECT_TRUE(engine->ChannelBusy());
    // The clock still stands at the last busy block, inside its 140 ms hold, so the answer turns
    // false because receive stopped and not because the hold ran out.
    engine->Stop();
    EXPECT_FALSE(engine->ChannelBusy());
}

TEST_F(RXEngineTest, WithThresholdZeroAJobIsCutAtTheFirstBlock450msAfterThePrevious) {
    ASSERT_FALSE(engine->Start(1, "Line In", 0));
    std::vector<int> jobBlocks;
    for (int k = 0; k < 20; ++k) {
        size_t before = jobCount();
        // With threshold 0 even silence counts as carrier, so only the interval decides. It runs
        // from the last cut, not on a fixed grid: after block 6 at 512 ms the next job is due at
        // 962 ms, so block 11 at 939 ms is too early and block 12 at 1024 ms is cut. A 450 ms grid
        // would have cut block 11.
        feedAt(k * 4096 / 48.0, level(0));
        if (jobCount() > before) jobBlocks.push_back(k);
    }
    // Blocks are 85.3 ms apart: 5 of them are 427 ms, 6 are 512 ms.
    EXPECT_EQ(jobBlocks, (std::vector<int>{0, 6, 12, 18}));
    std::vector<RXUpdate> p = posted();
    // Every block without a job gives a carrier update; jobs get theirs from the worker.
    size_t carrierUpdates = 0;
    for (const RXUpdate& u : p) {
        if (u.CRC.empty()) {
            ++carrierUpdates;
            EXPECT_EQ(u, (RXUpdate{true, "", {}, {}, "RX RUNNING"}));
        }
    }
    // 20 blocks less the 4 that became jobs.
    EXPECT_EQ(carrierUpdates, 16u);
    engine->Stop();
}

TEST_F(RXEngineTest, ADroppedJobStillCountsForTheInterval) {
    ASSERT_FALSE(engine->Start(1, "Line In", 0));
    feedAt(0, level(0));
    acceptJobs = false;
    feedAt(500, level(0));  // cut, dropped by a full queue
    acceptJobs = true;
    size_t updates = posted().size();
    // 600 ms after the last accepted job but only 100 ms after the dropped one, so a job here
    // would mean the drop had not been counted.
    feedAt(600, level(0));
    EXPECT_EQ(jobCount(), 1u);
    EXPECT_EQ(posted().size(), updates + 1);  // a carrier update, no job
    // Exactly 450 ms after the dropped job: the limit itself is enough for a new cut.
    feedAt(950, level(0));
    EXPECT_EQ(jobCount(), 2u);
}

TEST_F(RXEngineTest, EveryBlockGoesToTheStreamWhateverItsLevelAndEachRunStartsAfresh) {
    ASSERT_FALSE(engine->Start(1, "Line In", 500));
    const int16_t levels[] = {100, 600, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    for (size_t k = 0; k < 12; ++k) feedAt(k * 85.0, level(levels[k]));
    engine->Stop();
    ASSERT_FALSE(engine->Start(1, "Line In", 500));
    feedAt(2000, level(7));
    engine->Stop();
    ASSERT_EQ(streamed.size(), 13u);
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(streamed[k].Block, level(levels[k])) << k;
        // The flag passed to Stream is this block's own verdict: the blocks after the loud one
        // report no carrier, even while jobs are still being cut for it.
        EXPECT_EQ(streamed[k].Carrier, levels[k] >= 500) << k;
        EXPECT_EQ(streamed[k].FirstOfRun, k == 0) << k;
    }
    EXPECT_TRUE(streamed[12].FirstOfRun);
    // Jobs were cut only around the one carrier block.
    EXPECT_GT(jobCount(), 0u);
    EXPECT_LT(jobCount(), 4u);
}

// --- Start, Stop and the capture thread, on a fake device -------------------

TEST_F(RXEngineTest, StartFailuresReleaseTheDeviceLogAndReturnTheirMessage) {
    // The same sequence whichever step failed: all four headers are unprepared, even when the
    // failure came before some of them were prepared.
    const std::vector<std::string> cleanup = {"waveInStop", "waveInReset", "waveInUnprepareHeader",
                                              "waveInUnprepareHeader", "waveInUnprepareHeader",
                                              "waveInUnprepareHeader", "waveInClose"};
    struct Case {
        const char* op;
        int nth;
        MMResult result;
        const char* error;
        const char* log;
        // Open is one call and each buffer then takes a prepare and an add. A failed prepare of
        // buffer 2 is thus call 1 + 2 + 2 + 1 = 6, a failed add of buffer 3 is call 1 + 4 * 2 = 9,
        // and the start after all four is call 10.
        int callsBeforeCleanup;  // -1: nothing to clean up
    } cases[] = {
        {"waveInOpen", 0, 2, "audio input open failed (MMRESULT 2)",
         "RX waveInOpen FAILED device=Line In id=4294967295 MMRESULT=2", -1},
        {"waveInPrepareHeader", 2, 11, "audio input prepare failed (MMRESULT 11)",
         "RX waveInPrepareHeader FAILED buffer=2 MMRESULT=11", 6},
        {"waveInAddBuffer", 3, 7, "audio input buffer failed (MMRESULT 7)",
         "RX waveInAddBuffer FAILED buffer=3 MMRESULT=7", 9},
        {"waveInStart", 0, 1, "audio input start failed (MMRESULT 1)", "RX waveInStart FAILED MMRESULT=1", 10},
    };
    for (const Case& c : cases) {
        // A fresh device for each case, because failOn picks the failing call by its number from 0
        // and the calls are compared from the first one.
        FakeWinmm failing;
        WinmmTable table = failing.table();
        FakeEvents caseTold;
        std::vector<RXUpdate> updates;
        RXEngineHooks hooks;
        hooks.Winmm = &table;
        hooks.Time = &time;
        hooks.Events = &caseTold;
        hooks.Post = [&](RXUpdate u) { updates.push_back(u); };
        hooks.Offer = [](WindowJob) { return true; };
        RXEngine e(hooks);
        failing.failOn(c.op, c.result, c.nth);
        Error err = e.Start(kWaveMapper, "Line In", 350);
        EXPECT_EQ(err.message(), c.error);
        EXPECT_EQ(caseTold.logs(), std::vector<std::string>{c.log});
        // Start returns its error and posts nothing; telling the operator is left to the caller.
        // ResumeAfterTX, which returns nothing, posts "RX ERROR" itself.
        EXPECT_TRUE(updates.empty());
        EXPECT_FALSE(e.IsRunning());
        EXPECT_EQ(failing.openHandles(), 0u) << c.op;
        std::vector<std::string> calls = failing.calls();
        if (c.callsBeforeCleanup < 0) {
            EXPECT_EQ(calls, std::vector<std::string>{"waveInOpen"});
        } else {
            ASSERT_EQ(calls.size(), size_t(c.callsBeforeCleanup) + cleanup.size()) << c.op;
            EXPECT_EQ(std::vector<std::string>(calls.begin() + c.callsBeforeCleanup, calls.end()), cleanup);
        }
        // Only that one call fails: the operator's next try starts receive.
        EXPECT_FALSE(e.Start(kWaveMapper, "Line In", 350));
        EXPECT_TRUE(e.IsRunning()) << c.op;
        EXPECT_EQ(updates, std::vector<RXUpdate>{statusUpdate("RX RUNNING")});
        e.Stop();
        EXPECT_EQ(failing.openHandles(), 0u) << c.op;
    }
}

TEST_F(RXEngineTest, CapturesBlocksUntilStopThenWritesTheLast4sToTheCaptureFile) {
    Samples stream;
    for (int k = 0; k < 60; ++k) {
        Samples block(4096);
        // Differs from block to block and within a block, so lost, repeated or shifted samples
        // would show in the comparison with the file.
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(k * 7 + i % 13);
        stream.insert(stream.end(), block.begin(), block.end());
        fake.queueCapture(block);
    }
    ASSERT_FALSE(engine->Start(5, "Line In (USB)", 32000));
    EXPECT_EQ(fake.openedIDs(), std::vector<uint32_t>{5});
    EXPECT_EQ(fake.lastFormat().SamplesPerSec, 48000u);
    ASSERT_TRUE(eventually([&] { return blocksSeen() == 60; }));
    EXPECT_TRUE(engine->IsRunning());
    EXPECT_TRUE(hasLog("RX started: Line In (USB) id=5 threshold=32000 handle=0x5A00"));

    // The heartbeat follows the engine's clock but is logged by the capture thread, so the test
    // moves the time and then waits for the line.
    time.advance(seconds(5));
    EXPECT_TRUE(eventually([&] { return hasLog("RX heartbeat buffers=60 samples=245760"); }));

    // Start while running changes nothing.
    size_t logCount = logged().size();
    EXPECT_FALSE(engine->Start(9, "Other", 1));
    EXPECT_EQ(logged().size(), logCount);
    EXPECT_EQ(fake.openedIDs().size(), 1u);

    engine->Stop();
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_EQ(fake.openHandles(), 0u);
    std::string path = folder.path("QAV_v1.0_BETA_Last_RX.wav");
    Result<std::string> file = readFile(path);
    ASSERT_TRUE(file.ok());
    // A 44-byte WAV header and 4 s at 48000 samples of 2 bytes. Of the 245760 samples captured the
    // oldest 53760 are gone, which is 13 blocks and 512 samples, so the cut falls inside a block.
    ASSERT_EQ(file.Value.size(), 44u + 384000u);
    Samples expected(stream.end() - 192000, stream.end());
    EXPECT_EQ(std::memcmp(file.Value.data() + 44, expected.data(), 384000), 0);
    std::vector<std::string> l = logged();
    ASSERT_GE(l.size(), 3u);
    // The order matters: the capture is saved only after the worker has exited, so no block can be
    // added while the file is written.
    EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
              (std::vector<std::string>{"RX worker exited buffers=60 samples=245760",
                                        "RX capture saved: " + path + " samples=192000", "RX stopped"}));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"RX RUNNING", "RX STOPPED"}));

    // Stop while stopped: nothing at all.
    std::remove(path.c_str());
    engine->Stop();
    EXPECT_EQ(logged().size(), l.size());
    EXPECT_EQ(fileSize(path), -1);

    // A stop that keeps the last capture (File > Exit) ends receive the same
    // way and leaves the file alone; receive can start again after it.
    ASSERT_FALSE(writeFile(path, "the last capture"));
    fake.queueCapture(Samples(4096, 100));
    ASSERT_FALSE(engine->Start(5, "Line In (USB)", 32000));
    // 61 because blocksSeen() still includes the 60 blocks of the first run.
    ASSERT_TRUE(eventually([&] { return blocksSeen() == 61; }));
    engine->Stop(RXEngine::CaptureFile::Keep);
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(logged().back(), "RX stopped");
    EXPECT_EQ(readFile(path).Value, "the last capture");
    EXPECT_FALSE(engine->Start(5, "Line In (USB)", 32000));
    EXPECT_TRUE(engine->IsRunning());
}

TEST_F(RXEngineTest, ShortAndEmptyBuffersAreRequeuedAndOnlySamplesCount) {
    fake.queueCapture(level(3, 1000));
    fake.queueCapture({});
    fake.queueCapture(level(4, 4096));
    ASSERT_FALSE(engine->Start(1, "Line In", 32000));
    ASSERT_TRUE(eventually([&] { return blocksSeen() == 2; }));
    // Four adds by Start and one requeue for each of the three buffers, the empty one included.
    // Waiting for the seventh keeps Stop from coming before the last requeue.
    ASSERT_TRUE(eventually([&] { return fake.count("waveInAddBuffer") == 7; }));
    engine->Stop();
    EXPECT_TRUE(hasLog("RX worker exited buffers=2 samples=5096"));
    EXPECT_TRUE(hasLog("RX capture saved: " + folder.path("QAV_v1.0_BETA_Last_RX.wav") + " samples=5096"));
}

TEST_F(RXEngineTest, StopWithNothingCapturedWritesNoFile) {
    ASSERT_FALSE(engine->Start(1, "Line In", 350));
    engine->Stop();
    EXPECT_EQ(fileSize(folder.path("QAV_v1.0_BETA_Last_RX.wav")), -1);
    EXPECT_EQ(logged().back(), "RX stopped");
}

TEST_F(RXEngineTest, AnUnwritableCaptureFileIsLoggedAndReceiveStillStops) {
    RXEngineHooks hooks;
    hooks.Winmm = &mm;
    hooks.Time = &time;
    FakeEvents unwritableTold;
    hooks.Events = &unwritableTold;
    hooks.Post = [](RXUpdate) {};
    hooks.Offer = [](WindowJob) { return true; };
    hooks.CaptureFile = folder.path("no such folder/QAV_v1.0_BETA_Last_RX.wav");
    RXEngine e(hooks);
    ASSERT_FALSE(e.Start(1, "Line In", 350));
    // One block is needed, since Stop writes no file when nothing was captured and the save would
    // not be tried. Stream is left unset here, so process must also work without that hook.
    e.process(level(1));
    e.Stop();
    EXPECT_FALSE(e.IsRunning());
    const std::vector<std::string> log = unwritableTold.logs();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].rfind("RX capture save FAILED: ", 0), 0u) << log[log.size() - 2];
    EXPECT_EQ(log.back(), "RX stopped");
}

TEST_F(RXEngineTest, ARequeueFailureStopsReceiveWithRXErrorAndNoFile) {
    for (int k = 0; k < 8; ++k) fake.queueCapture(level(1));
    // Calls count from 0: Start makes adds 0 to 3, so number 6 is the third requeue. Three blocks
    // have been taken by then, hence 3 * 4096 = 12288 samples in the exit line.
    fake.failOn("waveInAddBuffer", 6, 6);  // the third requeue: buffer 2
    ASSERT_FALSE(engine->Start(1, "Line In", 350));
    // Both are awaited because the capture thread ends the run and logs its exit as separate
    // steps, and either may be seen first.
    ASSERT_TRUE(eventually([&] { return !engine->IsRunning() && hasLog("RX worker exited buffers=3 samples=12288"); }));
    EXPECT_TRUE(hasLog("RX requeue FAILED buffer=2 MMRESULT=6 flags=0x1 - stopping RX immediately"));
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"RX RUNNING", "RX ERROR"}));
    engine->Stop();  // already stopped: no capture file
    EXPECT_EQ(fileSize(folder.path("QAV_v1.0_BETA_Last_RX.wav")), -1);
    EXPECT_FALSE(engine->Start(1, "Line In", 350));
    EXPECT_TRUE(engine->IsRunning());
}

TEST_F(RXEngineTest, PauseAndResumeKeepDeviceThresholdAndReportedLinesButNothingElse) {
    PausedRX idle = engine->PauseForTX();
    EXPECT_FALSE(idle.WasRunning);
    EXPECT_TRUE(posted().empty());

    // The station's repeat filter lives beside its engine.
    RepeatFilter repeats;
    ASSERT_FALSE(engine->Start(7, "Mic", 420));
    repeats.markReported({"N0CALL>APRS: hello"}, time.now());
    feedAt(0, level(100));
    PausedRX paused = engine->PauseForTX();
    EXPECT_TRUE(paused.WasRunning);
    EXPECT_EQ(paused.ID, 7u);
    EXPECT_EQ(paused.Name, "Mic");
    EXPECT_EQ(paused.Threshold, 420);
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(logged().back(), "RX paused for TX: Mic id=7");
    EXPECT_EQ(fileSize(folder.path("QAV_v1.0_BETA_Last_RX.wav")), -1);

    SteadyTime before = time.now();
    engine->ResumeAfterTX(paused.ID, paused.Name, paused.Threshold);
    // The settle is waited out on the engine's clock, so the fake time shows exactly 180 ms.
    EXPECT_EQ(time.now() - before, milliseconds(180));
    EXPECT_TRUE(engine->IsRunning());
    EXPECT_EQ(logged().back(), "RX resumed after TX");
    EXPECT_TRUE(hasLog("RX started: Mic id=7 threshold=420 handle=0x5A01"));
    // Every Start begins with empty windows and a new noise floor.
    EXPECT_EQ(engine->snapshot().NoiseRMS, 0);
    EXPECT_EQ(engine->snapshot().Capture, 0u);
    EXPECT_EQ(engine->snapshot().DecodeWindow, 0u);
    // Heard again 1 s after it was reported, across the transmission: not reported again.
    EXPECT_TRUE(repeats.markReported({"N0CALL>APRS: hello"}, before + seconds(1)).empty());
    EXPECT_EQ(statuses(), (std::vector<std::string>{"RX RUNNING", "RX PAUSED FOR TX", "RX RUNNING"}));
}

TEST_F(RXEngineTest, ShutdownEndsCaptureWithoutTheFileAndNothingStartsAfterIt) {
    fake.queueCapture(level(100));
    ASSERT_FALSE(engine->Start(7, "Mic", 420));
    ASSERT_TRUE(eventually([&] { return blocksSeen() == 1; }));
    // A transmission that paused receive resumes it after the program has
    // begun to end: receive must stay off and the device closed.
    EXPECT_TRUE(engine->Shutdown());
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(logged().back(), "RX stopped");
    EXPECT_EQ(fileSize(folder.path("QAV_v1.0_BETA_Last_RX.wav")), -1);
    const size_t logCount = logged().size();
    engine->ResumeAfterTX(7, "Mic", 420);
    EXPECT_FALSE(engine->Start(7, "Mic", 420));
    EXPECT_EQ(logged().size(), logCount);
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_EQ(fake.openedIDs().size(), 1u);
    engine->Stop();
    EXPECT_EQ(fileSize(folder.path("QAV_v1.0_BETA_Last_RX.wav")), -1);
}

TEST_F(RXEngineTest, AFailedResumeIsLoggedAndPostedAsRXError) {
    ASSERT_FALSE(engine->Start(7, "Mic", 420));
    PausedRX paused = engine->PauseForTX();
    // Number 1 is the second open of this device: the one made by Start above counts as number 0,
    // although it came before this call.
    fake.failOn("waveInOpen", 4, 1);
    engine->ResumeAfterTX(paused.ID, paused.Name, paused.Threshold);
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_EQ(logged().back(), "RX resume after TX FAILED: audio input open failed (MMRESULT 4)");
    EXPECT_EQ(posted().back(), statusUpdate("RX ERROR"));
}

TEST_F(RXEngineTest, AStuckCaptureThreadBlocksNeitherStopNorTheNextRun) {
    {
        std::lock_guard<std::mutex> lock(mu);
        blockNextPost = true;
    }
    fake.queueCapture(level(1));
    fake.queueCapture(level(2));
    ASSERT_FALSE(engine->Start(1, "Line In", 32000));
    {
        std::unique_lock<std::mutex> lock(mu);
        ASSERT_TRUE(postCv.wait_for(lock, seconds(20), [this] { return postBlocked; }));
    }
    // Stop gives up waiting for the thread and releases the device anyway.
    engine->Stop();
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(logged().back(), "RX stopped");

    ASSERT_FALSE(engine->Start(2, "Line In", 32000));
    releasePost();
    EXPECT_TRUE(eventually([&] {
        auto l = logged();
        auto exited = [](const std::string& m) { return m.rfind("RX worker exited", 0) == 0; };
        // Exactly one exit line: the released thread of the first run has ended, and the second
        // run's thread is still capturing.
        return std::count_if(l.begin(), l.end(), exited) == 1;
    }));
    EXPECT_TRUE(engine->IsRunning());  // the old thread left the new run alone
    EXPECT_EQ(fake.openHandles(), 1u);
    engine->Stop();
}

// The program's end waits for the capture thread only so long, and says
// when it did not end: the engine must then be left to the process's exit.
TEST_F(RXEngineTest, ShutdownAnswersWhetherTheCaptureThreadEnded) {
    ASSERT_TRUE(startWithTheCaptureThreadHeld());
    // The device is released even so; only the thread is left, and it still uses the engine.
    EXPECT_FALSE(engine->Shutdown());
    EXPECT_EQ(fake.openHandles(), 0u);
    releasePost();
}

TEST_F(RXEngineTest, PauseGivesUpOnAStuckThreadAfterItsWaitAndSaysSo) {
    ASSERT_TRUE(startWithTheCaptureThreadHeld());
    PausedRX paused = engine->PauseForTX();
    // The timeout does not change the answer: the caller still learns that receive was on and has
    // to be resumed after the transmission.
    EXPECT_TRUE(paused.WasRunning);
    EXPECT_TRUE(hasLog("RX pause for TX worker wait timeout"));
    EXPECT_EQ(fake.openHandles(), 0u);
    releasePost();
}

}  // namespace
}  // namespace qav
