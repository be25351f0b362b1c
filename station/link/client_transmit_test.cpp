#include "station/link/client_transmit.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/fake_clock.h"
#include "common/format.h"
#include "station/audio/fake_winmm.h"
#include "station/link/tnc_test_frames.h"
#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"
#include "station/modem/well_formed_frame.h"
#include "station/tx/fake_keyer.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using tnc_test::frameWith;
using tnc_test::uiFrame;

// The sending loop on a stated clock: the channel's carrier and the
// persistence draws are scripted, the loop runs on the test's thread when
// the test says, and the transmissions go through the real sequence to a
// fake wave table and a VOX radio, so each keying is one prepared playback.
class ClientTransmitTest : public ::testing::Test {
protected:
    FakeClock time;
    StopSignal stop;
    FakeWinmm fake;
    WinmmTable mm = fake.table();
    FakeKeyerPlatform radio;
    Keyer keyer{[this] {
        radio.Add = [](std::string) {};
        return radio.platform();
    }()};
    Transmitter transmitter;
    Config live = [] {
        Config cfg = defaultConfig();
        cfg.Keying = "VOX";
        cfg.Mode = "PACKET";
        return cfg;
    }();

    std::mutex mu;  // guards everything below: a test may run the loop on threads
    std::deque<bool> busy;      // the carrier at each look, clear once used up
    std::deque<uint8_t> draws;  // 0 (transmit) once used up
    std::vector<std::string> log;
    std::vector<std::string> monitor;
    std::vector<Bytes> sent;
    std::vector<std::function<void()>> loops;  // spawned, not yet run
    std::vector<std::string> waits;            // the loop's, in order

    std::unique_ptr<ClientTransmitter> tx;

    void SetUp() override {
        fake.Outputs = {{u"Speakers"}};
        // The playback's polls are not the loop's waits.
        time.OnSleep = [this](std::chrono::nanoseconds d) {
            if (d == 5ms) return;
            std::lock_guard<std::mutex> lock(mu);
            waits.push_back(formatDuration(d));
        };
        make(kClientQueueFrames);
    }
    void TearDown() override { EXPECT_EQ(fake.openHandles(), 0u); }

    // Loops are kept for runLoop unless spawn says otherwise.
    void make(size_t limit, std::function<void(std::function<void()>)> spawn = {}) {
        ClientTransmitHooks h;
        h.Time = &time;
        h.Stop = &stop;
        h.CurrentConfig = [this] { return live; };
        h.ChannelBusy = [this] {
            std::lock_guard<std::mutex> lock(mu);
            if (busy.empty()) return false;
            bool b = busy.front();
            busy.pop_front();
            return b;
        };
        h.TakeTransmitter = [this] { return transmitter.take(); };
        h.Random = [this] {
            std::lock_guard<std::mutex> lock(mu);
            if (draws.empty()) return uint8_t{0};
            uint8_t r = draws.front();
            draws.pop_front();
            return r;
        };
        h.Log = [this](const std::string& m) {
            std::lock_guard<std::mutex> lock(mu);
            log.push_back(m);
        };
        h.Spawn = spawn ? std::move(spawn) : [this](std::function<void()> body) {
            std::lock_guard<std::mutex> lock(mu);
            loops.push_back(std::move(body));
        };
        h.Sequence.Time = &time;
        h.Sequence.PTT = &keyer;
        h.Sequence.Winmm = &mm;
        h.Sequence.Log = h.Log;
        h.Sequence.Status = [](const std::string&) {};
        h.Sequence.PauseRX = [] { return PausedRX{}; };
        h.Sequence.ResumeRX = [](const PausedRX&) {};
        h.Sequence.RefreshMode = [] {};
        h.Sequence.MonitorLine = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mu);
            monitor.push_back(line);
        };
        h.Sent = [this](const Bytes& frame) {
            std::lock_guard<std::mutex> lock(mu);
            sent.push_back(frame);
        };
        tx = std::make_unique<ClientTransmitter>(std::move(h), limit);
    }

    // Runs the one loop the pushes have started, to its end.
    void runLoop() {
        ASSERT_EQ(loops.size(), 1u);
        std::function<void()> body = std::move(loops.front());
        loops.clear();
        body();
        EXPECT_FALSE(tx->sending());
        EXPECT_FALSE(transmitter.busy());
    }

    Bytes frame(int n) { return uiFrame("N0CALL", "APRS", "", format("frame %d", n)); }
    void push(const std::vector<Bytes>& frames) {
        for (const Bytes& f : frames) ASSERT_FALSE(tx->push(f));
    }

    // The frames of each keying, from the completion lines.
    std::vector<int> keyings() const {
        std::vector<int> counts;
        for (const std::string& line : log) {
            int frames = 0;
            if (std::sscanf(line.c_str(), "CLIENT TX complete frames=%d", &frames) == 1) counts.push_back(frames);
        }
        return counts;
    }
    std::vector<std::string> lines(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
};

TEST_F(ClientTransmitTest, WaitingFramesGoOutInOrderInOneKeying) {
    const std::vector<Bytes> frames = {frame(1), frame(2), frameWith("N0CALL", "W1AW", 0x01, {})};
    push(frames);
    EXPECT_EQ(tx->waiting(), 3u);
    runLoop();

    EXPECT_EQ(keyings(), std::vector<int>{3});
    EXPECT_EQ(sent, frames);
    EXPECT_EQ(monitor, (std::vector<std::string>{"CLIENT TX: N0CALL>APRS: frame 1", "CLIENT TX: N0CALL>APRS: frame 2",
                                                 "CLIENT TX: N0CALL>W1AW: <RR cmd R0>"}));
    std::vector<Bytes> onAir;
    for (const Bytes& f : frames) onAir.push_back(withFCS(f));
    EXPECT_EQ(fake.preparedSamples(),
              modulateBurst(onAir, bell202::kTxDelayMs, bell202::kTxTailMs, bell202::kTxAmplitude));
    EXPECT_EQ(tx->waiting(), 0u);
    EXPECT_TRUE(waits.empty()) << ::testing::PrintToString(waits);
}

// A keying carries at most kClientBurstFrames frames and about
// kClientBurstAirTime of them (but always one); the rest go in the next.
TEST_F(ClientTransmitTest, BurstsAreBoundedByFramesAndAirTime) {
    const Bytes longest = uiFrame("N0CALL", "APRS", "", std::string(256, 'x'));
    struct Case {
        const char* name;
        std::vector<Bytes> frames;
        std::vector<int> keyings;
    };
    std::vector<Bytes> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(frame(i));
    const std::vector<Case> cases = {
        {"ten short frames", ten, {8, 2}},
        {"long frames one by one", {longest, longest, longest}, {1, 1, 1}},
        {"a long frame then short ones", {longest, frame(1), frame(2), longest}, {3, 1}},
    };
    for (const Case& c : cases) {
        log.clear();
        sent.clear();
        push(c.frames);
        runLoop();
        EXPECT_EQ(keyings(), c.keyings) << c.name;
        EXPECT_EQ(sent, c.frames) << c.name;
    }
}

// A busy channel is looked at again every poll until it clears; then each
// draw above persistence costs a slot time. The last parameters a client
// set count, and asking for full duplex does not skip the carrier.
TEST_F(ClientTransmitTest, TheChannelIsWaitedForByPersistenceAndSlotTime) {
    KissParams p;
    p.SlotTime10ms = 20;
    tx->setParams(p);
    p.SlotTime10ms = 30;
    p.Persistence = 127;
    p.FullDuplex = true;
    tx->setParams(p);
    EXPECT_EQ(tx->params().SlotTime10ms, 30);
    EXPECT_TRUE(tx->params().FullDuplex);

    busy = {true, true, false, false, true, false};
    draws = {128, 255, 127};
    push({frame(1)});
    runLoop();
    // busy, busy, clear: 128 > 127, clear: 255, busy, clear: 127 goes.
    EXPECT_EQ(waits, (std::vector<std::string>{"50ms", "50ms", "300ms", "300ms", "50ms"}));
    EXPECT_EQ(keyings(), std::vector<int>{1});
    EXPECT_TRUE(draws.empty());
}

// Another user of the radio holds the transmitter: the loop waits a slot
// time (at least a poll) and asks the channel again; it never keys over
// the holder.
TEST_F(ClientTransmitTest, ABusyTransmitterIsWaitedForNotKeyedOver) {
    for (int slot : {10, 0}) {
        waits.clear();
        log.clear();
        KissParams p;
        p.SlotTime10ms = slot;
        tx->setParams(p);
        TransmitterClaim operatorTx = transmitter.take();
        ASSERT_TRUE(operatorTx.held());
        int looks = 0;
        time.OnSleep = [&](std::chrono::nanoseconds d) {
            if (d == 5ms) return;
            waits.push_back(formatDuration(d));
            EXPECT_EQ(fake.openHandles(), 0u) << "played while the transmitter was held";
            if (++looks == 3) operatorTx.release();
        };
        draws = {0, 0, 0, 0};
        push({frame(1)});
        runLoop();
        const std::string wait = slot == 0 ? "50ms" : "100ms";
        EXPECT_EQ(waits, (std::vector<std::string>{wait, wait, wait})) << slot;
        EXPECT_EQ(draws.size(), 0u) << "the channel is asked again after each wait";
        EXPECT_EQ(keyings(), std::vector<int>{1});
        time.OnSleep = nullptr;
    }
}

// The mode and keying in force when the loop would send: RECEIVE ONLY or
// MONITOR drop everything waiting, with one line, and key nothing.
TEST_F(ClientTransmitTest, ReceiveOnlyOrMonitorDropsEveryWaitingFrame) {
    struct Case {
        const char* keying;
        const char* mode;
        const char* line;
    };
    const Case cases[] = {
        {"RECEIVE ONLY", "PACKET", "CLIENT TX dropped 3 frame(s): keying is RECEIVE ONLY"},
        {"VOX", "MONITOR", "CLIENT TX dropped 3 frame(s): mode is MONITOR"},
        {"RECEIVE ONLY", "MONITOR", "CLIENT TX dropped 3 frame(s): keying is RECEIVE ONLY"},
    };
    for (const Case& c : cases) {
        log.clear();
        live.Keying = c.keying;
        live.Mode = c.mode;
        push({frame(1), frame(2), frame(3)});
        runLoop();
        EXPECT_EQ(log, std::vector<std::string>{c.line}) << c.keying << " " << c.mode;
        EXPECT_EQ(tx->waiting(), 0u);
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(fake.count("waveOutOpen"), 0);
}

// The end: frames still waiting are dropped with a line and never sent,
// whether the loop was about to start or waiting for the channel, and no
// frame is taken afterwards.
TEST_F(ClientTransmitTest, StopDropsWhatWaitsAndRefusesWhatFollows) {
    push({frame(1), frame(2)});
    busy = std::deque<bool>(100, true);
    int polls = 0;
    time.OnSleep = [&](std::chrono::nanoseconds) {
        if (++polls == 3) stop.give();
    };
    runLoop();
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(log, std::vector<std::string>{"CLIENT TX dropped 2 frame(s): the station is closing"});

    Error refused = tx->push(frame(3));
    EXPECT_EQ(refused.message(), "the station is closing");
    EXPECT_EQ(tx->waiting(), 0u);
    EXPECT_TRUE(loops.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(fake.count("waveOutOpen"), 0);
}

TEST_F(ClientTransmitTest, AClosingStationDropsWhatWaits) {
    push({frame(1)});
    transmitter.setClosing(true);
    runLoop();
    EXPECT_EQ(log, std::vector<std::string>{"CLIENT TX dropped 1 frame(s): the station is closing"});
    EXPECT_TRUE(sent.empty());
}

TEST_F(ClientTransmitTest, AFullQueueRefusesAndOneLoopServesEveryPush) {
    make(3);
    push({frame(1), frame(2), frame(3)});
    Error refused = tx->push(frame(4));
    EXPECT_EQ(refused.message(), "the transmit queue is full (3 frames waiting)");
    EXPECT_EQ(tx->waiting(), 3u);
    EXPECT_TRUE(tx->sending());
    runLoop();
    EXPECT_EQ(sent, (std::vector<Bytes>{frame(1), frame(2), frame(3)}));
    // Room again, and a new loop for it.
    push({frame(4)});
    EXPECT_EQ(loops.size(), 1u);
    runLoop();
    EXPECT_EQ(sent.size(), 4u);
}

// Pushes from several sessions' threads while loops come and go on
// threads of their own: every frame goes out once, each thread's in its
// order, and no loop is left running with frames waiting.
TEST_F(ClientTransmitTest, FramesFromManyThreadsAreEachSentOnceInTheirOrder) {
    std::mutex threadsMu;  // guards loopThreads
    std::vector<std::thread> loopThreads;
    make(kClientQueueFrames, [&](std::function<void()> body) {
        std::lock_guard<std::mutex> lock(threadsMu);
        loopThreads.emplace_back(std::move(body));
    });
    constexpr int kThreads = 3, kEach = 20;
    std::vector<std::thread> sessions;
    for (int t = 0; t < kThreads; ++t) {
        sessions.emplace_back([this, t] {
            for (int i = 0; i < kEach;) {
                if (!tx->push(uiFrame("N0CALL", "APRS", "", format("%d:%d", t, i)))) ++i;
                else std::this_thread::yield();
            }
        });
    }
    for (std::thread& s : sessions) s.join();
    while (tx->sending()) std::this_thread::sleep_for(1ms);
    {
        std::lock_guard<std::mutex> lock(threadsMu);
        for (std::thread& l : loopThreads) l.join();
    }
    EXPECT_EQ(tx->waiting(), 0u);
    ASSERT_EQ(sent.size(), size_t(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (const Bytes& f : sent) {
        const std::string line = clientFrameLine(f);
        const std::string info = line.substr(line.find(": ") + 2);
        const int t = std::stoi(info.substr(0, info.find(':')));
        EXPECT_EQ(std::stoi(info.substr(info.find(':') + 1)), next[t]++) << line;
    }
}

TEST(ClientFrameLineTest, UIFramesReadAsHeardOthersAsTheReceiveCodeNamesThem) {
    struct Case {
        const char* name;
        Bytes frame;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"UI", uiFrame("N0CALL-7", "APRS", "WIDE1-1,WIDE2-1", "!4903.50N/07201.75W-"),
         "N0CALL-7>APRS,WIDE1-1,WIDE2-1: !4903.50N/07201.75W-"},
        {"repeated UI", frameWith("N0CALL", "APRS", 0x03, {0xF0, 'h', 'i'}, true, {"W1AW-1*", "WIDE2-1"}),
         "N0CALL>APRS,W1AW-1*,WIDE2-1: hi"},
        {"SABM", frameWith("N0CALL", "W1AW", 0x3F, {}), "N0CALL>W1AW: <SABM cmd P>"},
        {"I", frameWith("N0CALL", "W1AW", 0x00, {0xF0, 'x'}), "N0CALL>W1AW: <I cmd S0 R0 pid F0>x"},
    };
    for (const Case& c : cases) EXPECT_EQ(clientFrameLine(c.frame), c.line) << c.name;
}

}  // namespace
}  // namespace qav
