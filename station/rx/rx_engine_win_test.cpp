// The receive engine and the decode worker on the real wave-in device of the
// test environment's virtual sound card, which plays back into capture
// whatever the default output sends: the station hears its own bursts.
//
// Under load the cable now and then spoils a burst (the playback stream
// runs dry and silence is mixed into it), so a burst that must be heard is
// played again, a bounded number of times, when it was not: but only when
// what capture took of it shows such a gap. A burst that reached capture
// whole and was not decoded is the station's fault. The repeat
// window is judged on the decode worker's own clock, which moves only when
// the test says so: how long a busy machine takes to play and decode does
// not decide whether a frame is a repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "common/fake_clock.h"
#include "common/files.h"
#include "station/audio/playback.h"
#include "station/audio/wave_devices.h"
#include "station/fake_events.h"
#include "common/test_temp_folder.h"
#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"
#include "station/rx/decode_worker.h"
#include "station/rx/rx_engine.h"

namespace qav {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class RXEngineWinTest : public ::testing::Test {
protected:
    static constexpr int kTries = 3;

    TestTempFolder folder;
    SystemClock realTime;
    FakeClock workerClock;
    std::mutex mu;
    FakeEvents told;
    std::vector<RXUpdate> updates;
    DecodeQueue queue;
    RepeatFilter repeats;
    std::atomic<int> jobsDone{0};
    std::vector<int16_t> captured;  // every block captured since the last play began
    ClockSearchWorkspace clockSearch;  // the worker thread's
    std::unique_ptr<RXEngine> engine;
    std::thread worker;

    void SetUp() override {
        auto post = [this](RXUpdate u) {
            std::lock_guard<std::mutex> lock(mu);
            updates.push_back(u);
        };
        RXEngineHooks hooks;
        hooks.Winmm = &winmm();
        hooks.Time = &realTime;
        hooks.Events = &told;
        hooks.Post = post;
        hooks.Offer = [this](WindowJob job) { return queue.offer(std::move(job)); };
        hooks.Stream = [this](SampleView block, bool carrier, bool firstOfRun) {
            queue.offerBlock(block, carrier, firstOfRun);
        };
        hooks.CaptureFile = folder.path("QAV_v1.0_BETA_Last_RX.wav");
        engine = std::make_unique<RXEngine>(hooks);
        DecodeWorkerHooks w;
        w.Time = &workerClock;
        w.Events = &told;
        w.Post = post;
        w.Recycle = [this](std::vector<int16_t> samples) { engine->recycle(std::move(samples)); };
        worker = std::thread([this, w] {
            for (;;) {
                std::optional<DecodeWork> work = queue.take();
                if (!work) return;
                if (WindowJob* job = std::get_if<WindowJob>(&*work)) {
                    runDecodeJob(repeats, std::move(*job), w, clockSearch);
                    ++jobsDone;
                } else if (const BlockLease* lease = std::get_if<BlockLease>(&*work)) {
                    std::lock_guard<std::mutex> lock(mu);
                    const std::vector<int16_t>& block = lease->block().samples;
                    captured.insert(captured.end(), block.begin(), block.end());
                }
            }
        });
    }

    void TearDown() override {
        engine->Stop();
        queue.close();
        worker.join();
        engine.reset();
    }

    void play(const std::string& info) {
        {
            std::lock_guard<std::mutex> lock(mu);
            captured.clear();
        }
        Result<Bytes> frame = makeAX25("N0CALL-5", "APQAV", "", info);
        ASSERT_TRUE(frame.ok());
        auto p = preparePlayback(findDevice(outputDevices(), ""),
                                 modulate(frame.Value, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude),
                                 winmm(), realTime);
        ASSERT_TRUE(p.ok()) << p.Err.message();
        Error err = p.Value->Play();
        EXPECT_FALSE(err) << err.message();
    }

    int count(const std::string& line) {
        const std::vector<std::string> logs = told.logs();
        return static_cast<int>(std::count(logs.begin(), logs.end(), line));
    }
    bool logged(const std::string& prefix) {
        const std::vector<std::string> logs = told.logs();
        return std::any_of(logs.begin(), logs.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    }
    template <class Pred>
    bool eventually(Pred pred, seconds limit = seconds(20)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return true;
    }
    // What reached the engine, for a failure message.
    std::string heard() {
        const std::vector<std::string> logs = told.logs();
        std::lock_guard<std::mutex> lock(mu);
        size_t carrier = std::count_if(updates.begin(), updates.end(), [](const RXUpdate& u) { return u.Carrier; });
        std::string out = "updates " + std::to_string(updates.size()) + ", with carrier " + std::to_string(carrier) +
                          ", jobs decoded " + std::to_string(jobsDone) + "; log:";
        for (const std::string& m : logs) out += "\n  " + m;
        return out;
    }
    size_t updateCount() {
        std::lock_guard<std::mutex> lock(mu);
        return updates.size();
    }
    // A decoded frame that was not reported: a repeat, heard and suppressed.
    bool repeatHeardSince(size_t from) {
        std::lock_guard<std::mutex> lock(mu);
        return std::any_of(updates.begin() + from, updates.end(),
                           [](const RXUpdate& u) { return u.CRC == "OK" && u.Lines.empty(); });
    }
    // Whether what capture took since the last play began shows the cable's
    // gap: between the first and the last loud sample of the burst, a
    // stretch of 5 ms or more of near silence, which a burst of tones never
    // holds (its zero crossings pass within a sample or two).
    bool cableGapSinceLastPlay() {
        constexpr int kLoud = 3000;
        constexpr int kQuiet = 200;
        constexpr size_t kGap = 240;
        std::lock_guard<std::mutex> lock(mu);
        auto loud = [](int16_t x) { return std::abs(int{x}) > kLoud; };
        auto first = std::find_if(captured.begin(), captured.end(), loud);
        auto last = std::find_if(captured.rbegin(), captured.rend(), loud).base();
        size_t run = 0;
        for (auto it = first; it < last; ++it) {
            run = std::abs(int{*it}) < kQuiet ? run + 1 : 0;
            if (run >= kGap) return true;
        }
        return false;
    }
    // Whether a burst that was not heard may be played again: only when the
    // cable spoiled it. Otherwise the station missed it, a failure.
    bool spoiledByCable(const char* what) {
        // The last blocks of the burst may still be on their way to the worker.
        if (eventually([&] { return cableGapSinceLastPlay(); }, seconds(2))) return true;
        ADD_FAILURE() << what << " reached capture whole and was not decoded; " << heard();
        return false;
    }
};

TEST_F(RXEngineWinTest, HearsItsOwnBurstOnceAndSuppressesItAcrossAPauseForTX) {
    AudioDevice input = findDevice(inputDevices(), "");
    ASSERT_FALSE(engine->Start(input.ID, input.Name, 350));
    ASSERT_TRUE(engine->IsRunning());
    ASSERT_TRUE(logged("RX started: Windows Default / WAVE_MAPPER id=4294967295 threshold=350 handle=0x"));

    const std::string info = "over the virtual cable";
    const std::string valid = "RX VALID N0CALL-5>APQAV: " + info;
    for (int i = 0; i < kTries && count(valid) == 0; ++i) {
        play(info);
        if (!eventually([&] { return count(valid) == 1; }, seconds(5)) && !spoiledByCable("the burst")) return;
    }
    ASSERT_EQ(count(valid), 1) << heard();

    // A transmission right after: capture stops for it and starts again, and
    // hears the frame again at once; within 3 s of its report it is not
    // reported twice.
    bool repeatHeard = false;
    for (int i = 0; i < kTries && !repeatHeard; ++i) {
        PausedRX paused = engine->PauseForTX();
        ASSERT_TRUE(paused.WasRunning);
        EXPECT_FALSE(engine->IsRunning());
        EXPECT_TRUE(logged("RX paused for TX: Windows Default / WAVE_MAPPER id=4294967295"));
        play(info);  // capture is paused: nobody hears this one
        engine->ResumeAfterTX(paused.ID, paused.Name, paused.Threshold);
        ASSERT_TRUE(engine->IsRunning());
        EXPECT_TRUE(logged("RX resumed after TX"));
        const size_t resumedAt = updateCount();
        play(info);
        repeatHeard = eventually([&] { return repeatHeardSince(resumedAt); }, seconds(5));
        if (!repeatHeard && !spoiledByCable("the burst after the resume")) return;
    }
    EXPECT_TRUE(repeatHeard) << "the repeat was not heard after the resume; " << heard();
    EXPECT_EQ(count(valid), 1);

    // Once 3 s have passed it is news again.
    workerClock.advance(RepeatFilter::kRepeatWindow + milliseconds(500));
    for (int i = 0; i < kTries && count(valid) == 1; ++i) {
        play(info);
        if (!eventually([&] { return count(valid) == 2; }, seconds(5)) && !spoiledByCable("the burst 3 s on")) return;
    }
    EXPECT_EQ(count(valid), 2) << heard();

    engine->Stop();
    EXPECT_FALSE(engine->IsRunning());
    int64_t size = fileSize(folder.path("QAV_v1.0_BETA_Last_RX.wav"));
    EXPECT_GT(size, 44);
    EXPECT_LE(size, 44 + 384000);
    EXPECT_EQ(size % 2, 0);
    EXPECT_TRUE(logged("RX capture saved: "));
    EXPECT_TRUE(logged("RX stopped"));
}

TEST_F(RXEngineWinTest, AnInputThatDoesNotExistFailsToStartWithItsMMResult) {
    Error err = engine->Start(4000, "gone", 350);
    EXPECT_EQ(err.message(), "audio input open failed (MMRESULT 2)");
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_TRUE(logged("RX waveInOpen FAILED device=gone id=4000 MMRESULT=2"));
}

}  // namespace
}  // namespace qav
