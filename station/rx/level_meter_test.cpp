#include "station/rx/level_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/fake_clock.h"
#include "station/fake_events.h"
#include "station/modem/afsk.h"
#include "station/modem/ax25.h"
#include "station/rx/block_judge.h"
#include "station/rx/rx_engine.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using Samples = std::vector<int16_t>;

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kBlock = 4096;  // a capture buffer, 85 ms at 48 kHz
constexpr auto kBlockTime = std::chrono::microseconds(85333);

int16_t clamp16(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))); }

// A sine of this level in dBFS, scaled by gain past full scale if asked
// and clamped there as a sound card clips it.
Samples sine(double freq, double dbfs, size_t n = kBlock, double gain = 1) {
    const double amp = 32768 * std::pow(10, dbfs / 20) * gain;
    Samples s(n);
    for (size_t i = 0; i < n; ++i) s[i] = clamp16(amp * std::sin(2 * kPi * freq * double(i) / 48000));
    return s;
}

Samples noise(double dbfs, unsigned seed = 1, size_t n = kBlock) {
    std::mt19937 gen(seed);
    // Gaussian of this RMS; the meter's scale puts a sine's RMS 3 dB below its peak.
    std::normal_distribution<double> d(0, 32768 * std::pow(10, dbfs / 20) / std::sqrt(2.0));
    Samples s(n);
    for (int16_t& v : s) v = clamp16(d(gen));
    return s;
}

// Mains hum at this level: the fundamental and falling harmonics to the
// fifth, as a ground loop gives.
Samples hum(double mains, double dbfs, size_t n = kBlock) {
    Samples s(n);
    const double amp = 32768 * std::pow(10, dbfs / 20);
    for (size_t i = 0; i < n; ++i) {
        double v = 0;
        for (int h = 1; h <= 5; ++h) v += amp / h * std::sin(2 * kPi * mains * h * double(i) / 48000 + h);
        s[i] = clamp16(v);
    }
    return s;
}

Samples afskBlock(double amplitude) {
    Result<Bytes> frame = makeAX25("N0CALL", "APRS", "", std::string(60, 'x'));
    Samples burst = modulate(frame.Value, 300, 80, amplitude);
    return Samples(burst.begin() + 20000, burst.begin() + 20000 + kBlock);
}

class LevelMeterTest : public ::testing::Test {
protected:
    LevelMeter meter;
    FakeClock time;
    std::vector<WrongAudio> told;

    void SetUp() override { meter.restart(350); }

    // Blocks of s, one every 85 ms, for d; tones as the carrier detector
    // says.
    void feedFor(const Samples& s, std::chrono::milliseconds d) {
        const bool tones = measureBlock(s).Tones;
        for (auto end = time.now() + d; time.now() < end; time.advance(kBlockTime))
            if (auto wrong = meter.feed(s, tones, time.now())) told.push_back(*wrong);
    }
    void feedOnce(const Samples& s) { feedFor(s, 1ms); }
    MeterReading now() const { return meter.reading(const_cast<FakeClock&>(time).now()); }
};

TEST_F(LevelMeterTest, ReadsLevelAndPeakOfASineInDbfsAndMarksFullScaleAsClipping) {
    struct Case {
        double Dbfs;
        double Gain;
        double Level;  // expected
        double Peak;
        bool Clipping;
    };
    const Case cases[] = {
        {-40, 1, -40, -40, false}, {-20, 1, -20, -20, false}, {-6, 1, -6, -6, false},
        {-1, 1, -1, -1, false},
        // Twice full scale, clamped: nearly a square wave, whose RMS is
        // 3 dB above a full-scale sine's.
        {0, 2, 2.2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Dbfs << " dBFS x" << c.Gain);
        meter.restart(350);
        feedOnce(sine(1000, c.Dbfs, kBlock, c.Gain));
        const MeterReading r = now();
        EXPECT_TRUE(r.Fed);
        EXPECT_NEAR(r.LevelDbfs, c.Level, c.Clipping ? 1.0 : 0.05);
        EXPECT_NEAR(r.PeakHoldDbfs, c.Peak, 0.05);
        EXPECT_EQ(r.Clipping, c.Clipping);
        EXPECT_EQ(meterText(r).find("CLIPPING") != std::string::npos, c.Clipping);
        if (c.Clipping) {
            EXPECT_EQ(meterAdvice(r, std::nullopt), "clipping: turn it down");
        }
    }
}

TEST_F(LevelMeterTest, NoiseWithoutPacketsGivesANoiseFloorThatTonesLeaveAlone) {
    feedFor(noise(-40), 2s);
    MeterReading r = now();
    ASSERT_TRUE(r.NoiseFloorDbfs);
    EXPECT_NEAR(*r.NoiseFloorDbfs, -40, 0.5);
    EXPECT_FALSE(r.TonesDbfs);
    EXPECT_EQ(meterAdvice(r, std::nullopt), "no packet heard yet");

    const Samples packet = afskBlock(0.5);
    ASSERT_TRUE(measureBlock(packet).Tones);
    feedFor(packet, 1s);
    r = now();
    EXPECT_NEAR(*r.NoiseFloorDbfs, -40, 0.5);
    ASSERT_TRUE(r.TonesDbfs);
    EXPECT_NEAR(*r.TonesDbfs, -6, 0.5);
    EXPECT_NEAR(r.LevelDbfs, -6, 0.5);
    // The packet's edge, too little of it for the carrier detector.
    Samples edge = noise(-40, 3);
    std::copy(packet.begin(), packet.begin() + 400, edge.begin());
    ASSERT_FALSE(measureBlock(edge).Tones);
    feedOnce(edge);
    EXPECT_NEAR(*now().NoiseFloorDbfs, -40, 0.5);
    // Louder hiss lifts it at 3 dB a second.
    feedFor(noise(-20, 5), 4s);
    EXPECT_NEAR(*now().NoiseFloorDbfs, -28, 0.5);
    feedFor(noise(-20, 5), 4s);
    EXPECT_NEAR(*now().NoiseFloorDbfs, -20, 0.5);
    EXPECT_TRUE(told.empty());
}

TEST_F(LevelMeterTest, QuietLimitLiesSixDecibelsAboveTheLevelThreshold) {
    // 350 RMS is a sine of 495 peak, -36.4 dBFS.
    EXPECT_NEAR(now().QuietDbfs, -30.4, 0.05);
    meter.restart(1000);
    EXPECT_NEAR(now().QuietDbfs, -21.3, 0.05);
}

TEST_F(LevelMeterTest, AdviceForEachCase) {
    MeterReading fed;
    fed.Fed = true;
    fed.LevelDbfs = -25;
    fed.QuietDbfs = -30.4;
    auto with = [&](auto change) {
        MeterReading r = fed;
        change(r);
        return r;
    };
    const FrameLevels good{-18, -21, -21};
    const FrameLevels quiet{-36, -39, -39};
    const FrameLevels deEmphasized{-18, -19, -28};
    const FrameLevels preEmphasized{-18, -28, -19};
    const FrameLevels slightTilt{-18, -19, -24};
    struct Case {
        MeterReading Reading;
        std::optional<FrameLevels> Frame;
        std::string Advice;
    };
    const Case cases[] = {
        {MeterReading{}, std::nullopt, "no audio yet"},
        {with([](MeterReading& r) { r.Clipping = true; }), deEmphasized, "clipping: turn it down"},
        {with([](MeterReading& r) { r.LevelDbfs = -90; }), good,
         "silent: check the input device, that it is not muted, and the cable"},
        {fed, std::nullopt, "no packet heard yet"},
        {with([](MeterReading& r) { r.TonesDbfs = -40; }), std::nullopt, "too quiet: turn the receive audio up"},
        {with([](MeterReading& r) { r.TonesDbfs = -20; }), std::nullopt, "good"},
        {fed, quiet, "too quiet: turn the receive audio up"},
        // The frame's level counts over tones heard since.
        {with([](MeterReading& r) { r.TonesDbfs = -45; }), good, "good"},
        {fed, deEmphasized,
         "twist +9 dB: the radio's de-emphasis cuts 2200 Hz; take its flat data output"},
        {fed, preEmphasized,
         "twist -9 dB: 2200 Hz too strong, no de-emphasis; take the speaker output"},
        {fed, slightTilt, "good"},
    };
    for (const Case& c : cases) EXPECT_EQ(meterAdvice(c.Reading, c.Frame), c.Advice);
}

TEST_F(LevelMeterTest, PeakIsHeldTwoSecondsThenDecaysToTheCurrentPeak) {
    const SteadyTime start = time.now();
    feedOnce(sine(1000, -6));
    const Samples low = sine(1000, -30);
    struct Step {
        std::chrono::milliseconds At;
        double Peak;
    };
    const Step steps[] = {{1000ms, -6}, {2000ms, -6}, {2500ms, -16}, {3000ms, -26}, {4000ms, -30}, {6000ms, -30}};
    for (const Step& s : steps) {
        while (time.now() < start + s.At) feedOnce(low);
        time.set(start + s.At);
        EXPECT_NEAR(now().PeakHoldDbfs, s.Peak, 0.05) << s.At.count() << " ms";
    }
    // A higher peak while decaying is held afresh.
    meter.restart(350);
    const SteadyTime again = time.now();
    feedOnce(sine(1000, -6));
    while (time.now() < again + 2500ms) feedOnce(low);
    time.set(again + 2500ms);
    EXPECT_NEAR(now().PeakHoldDbfs, -16, 0.05);
    feedOnce(sine(1000, -10));
    feedFor(low, 1800ms);
    EXPECT_NEAR(now().PeakHoldDbfs, -10, 0.05);
}

TEST_F(LevelMeterTest, ClippingMarkLastsAsLongAsThePeakHold) {
    feedOnce(sine(1000, 0, kBlock, 3));
    EXPECT_TRUE(now().Clipping);
    feedFor(sine(1000, -12), 1800ms);
    EXPECT_TRUE(now().Clipping);
    feedFor(sine(1000, -12), 400ms);
    EXPECT_FALSE(now().Clipping);
}

TEST_F(LevelMeterTest, WrongAudioIsToldOnceWhenItHasLastedTenSeconds) {
    const Samples clean = noise(-35, 7);
    struct Case {
        const char* Name;
        Samples Input;
        std::vector<WrongAudio> Told;
    };
    const Case cases[] = {
        {"zeros", Samples(kBlock, 0), {WrongAudio::Silent}},
        {"a few bits of noise", noise(-75), {WrongAudio::Silent}},
        {"clipped tones", [] {
             Samples s = afskBlock(1.0);
             for (int16_t& v : s) v = clamp16(v * 4.0);
             return s;
         }(), {WrongAudio::Clipped}},
        {"50 Hz hum", hum(50, -20), {WrongAudio::Hum}},
        {"60 Hz hum", hum(60, -30), {WrongAudio::Hum}},
        {"receiver noise", clean, {}},
        {"packet tones", afskBlock(0.3), {}},
        {"a tone in the passband", sine(1000, -20), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        meter.restart(350);
        told.clear();
        feedFor(c.Input, 9900ms);
        EXPECT_TRUE(told.empty());
        feedFor(c.Input, 30s);
        EXPECT_EQ(told, c.Told);
        // Told again only after it ends and lasts anew.
        feedOnce(clean);
        feedFor(c.Input, 11s);
        EXPECT_EQ(told.size(), 2 * c.Told.size());
        feedOnce(clean);
    }
}

TEST_F(LevelMeterTest, AFrameHeardStartsTheTenSecondsAgainAndARestartKeepsWhatWasTold) {
    const Samples silence(kBlock, 0);
    feedFor(silence, 8s);
    meter.frameHeard();
    feedFor(silence, 8s);
    EXPECT_TRUE(told.empty());
    feedFor(silence, 3s);
    EXPECT_EQ(told, std::vector<WrongAudio>{WrongAudio::Silent});
    // Receive paused for a transmission and back, still silent.
    meter.restart(350);
    feedFor(silence, 30s);
    EXPECT_EQ(told.size(), 1u);
}

TEST(RXEngineMeter, WrongAudioGoesToTheLogAndTheMonitorOnce) {
    FakeClock time;
    FakeEvents events;
    RXEngineHooks hooks;
    hooks.Time = &time;
    hooks.Events = &events;
    hooks.Post = [](RXUpdate) {};
    hooks.Offer = [](WindowJob) { return true; };
    RXEngine engine(hooks);
    engine.beginReplay(350);
    const Samples silence(kBlock, 0);
    for (int i = 0; i < 400; ++i, time.advance(kBlockTime)) engine.process(silence);
    EXPECT_EQ(events.logs(), std::vector<std::string>{wrongAudioText(WrongAudio::Silent)});
    EXPECT_EQ(events.monitorLines(), std::vector<std::string>{wrongAudioText(WrongAudio::Silent)});
    const MeterReading r = engine.meterReading();
    EXPECT_TRUE(r.Fed);
    EXPECT_EQ(r.LevelDbfs, -120);
}

}  // namespace
}  // namespace qav
