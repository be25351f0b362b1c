#include "station/digi/digi_schedule.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "station/digi/digipeat.h"
#include "station/fake_events.h"
#include "station/modem/ax25.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

Bytes frameVia(const std::string& path, const std::string& info = "hello") {
    Result<Bytes> f = makeAX25("K1ABC-7", "APRS", path, info);
    EXPECT_TRUE(f.ok()) << f.Err.message();
    return f.Value;
}

std::string lineOf(const Bytes& frame) { return parseAX25(frame).value_or("?"); }

// The scheduler on a stated clock, with the repeats it hands to the
// transmitter kept in a list.
class DigiScheduleTest : public ::testing::Test {
protected:
    FakeClock time;
    Config cfg = defaultConfig();
    FakeEvents told;
    struct Scheduled {
        DigiCandidate Candidate;
        SteadyTime Earliest;
    };
    std::vector<Scheduled> sent;
    StationClosing closing;
    DigiScheduler scheduler{hooks()};

    DigiScheduleTest() {
        cfg.Keying = "VOX";
        cfg.DigiMode = "WIDE1/WIDE2 NEW-N";
        cfg.DigiCall = "N0TST-1";
        cfg.DigiMaxHops = 2;
    }

    DigiScheduleHooks hooks() {
        DigiScheduleHooks h;
        h.Time = &time;
        h.CurrentConfig = [this] { return cfg; };
        h.Events = &told;
        h.Closing = &closing;
        h.Schedule = [this](DigiCandidate c, SteadyTime earliest) { sent.push_back(Scheduled{std::move(c), earliest}); };
        return h;
    }
};

TEST_F(DigiScheduleTest, AnAcceptedFrameGoesToTheTransmitterDueAfterItsDelay) {
    const Bytes frame = frameVia("WIDE2-2");
    const std::string line = lineOf(frame);
    scheduler.maybeScheduleDigipeat(line, frame);
    EXPECT_EQ(told.logs(), Lines{"DIGI RX " + line});
    EXPECT_EQ(told.monitorLines(), Lines{"DIGI RX: " + line});
    ASSERT_EQ(sent.size(), 1u);
    const DigiCandidate& c = sent[0].Candidate;
    EXPECT_EQ(c.Line, "K1ABC-7>APRS,N0TST-1*,WIDE2-1: hello");
    EXPECT_EQ(lineOf(c.Frame), c.Line);
    EXPECT_EQ(c.ReceivedLine, line);
    EXPECT_EQ(c.Received, frame);
    EXPECT_EQ(c.Cfg.DigiCall, "N0TST-1");
    EXPECT_EQ(sent[0].Earliest, time.now() + digiDelay("N0TST-1", c.Fingerprint));
    EXPECT_TRUE(time.sleeps().empty());  // the decode worker never waits for a repeat
}

TEST_F(DigiScheduleTest, TheClosingStationTakesNoNewRepeat) {
    closing.reach(StationClosing::Stage::Closing);
    scheduler.maybeScheduleDigipeat("heard", frameVia("WIDE2-2"));
    EXPECT_EQ(told.logs(), Lines{"DIGI DROP closing heard"});
    EXPECT_TRUE(told.monitorLines().empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(scheduler.seen().size(), 0u);
}

TEST_F(DigiScheduleTest, FramesTheTransformRefusesAreDroppedSilently) {
    for (const char* path : {"", "K9XYZ-2", "WIDE3-3"}) scheduler.maybeScheduleDigipeat("x", frameVia(path));
    cfg.DigiMode = "OFF";
    scheduler.maybeScheduleDigipeat("x", frameVia("WIDE2-2"));
    EXPECT_TRUE(told.logs().empty());
    EXPECT_TRUE(told.monitorLines().empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(DigiScheduleTest, TheHoldOffRunsFromTheFirstAcceptedCopyWhateverPathItCameBy) {
    // Heard through WIDE1-1, then through WIDE2-1 with the same packet.
    scheduler.maybeScheduleDigipeat("first", frameVia("WIDE1-1,WIDE2-1"));
    time.advance(5s);
    scheduler.maybeScheduleDigipeat("second", frameVia("WIDE2-1"));
    EXPECT_EQ(told.monitorLines(), (Lines{"DIGI RX: first", "DIGI DUPLICATE: second"}));
    EXPECT_EQ(told.logs().back(), "DIGI DUPLICATE suppressed second");
    EXPECT_EQ(sent.size(), 1u);

    // Repeated by its sender every 20 s with a 30 s hold-off: the copy at 20 s
    // does not refresh the stored time, so the one at 40 s is new again.
    told.clear();
    time.advance(15s);
    scheduler.maybeScheduleDigipeat("at 20 s", frameVia("WIDE2-2"));
    time.advance(20s);
    scheduler.maybeScheduleDigipeat("at 40 s", frameVia("WIDE2-2"));
    EXPECT_EQ(told.monitorLines(), (Lines{"DIGI DUPLICATE: at 20 s", "DIGI RX: at 40 s"}));
}

TEST_F(DigiScheduleTest, HoldOffBoundaries) {
    struct Case {
        int64_t configured;
        std::chrono::seconds hold;
    };
    for (const Case& c : {Case{0, 30s}, Case{5, 30s}, Case{9, 30s}, Case{10, 10s}, Case{120, 120s}}) {
        Config x = cfg;
        x.DigiDupeSeconds = c.configured;
        EXPECT_EQ(digiHoldOff(x), c.hold) << c.configured;
    }
    DigiSeen seen;
    const Sha256Digest fp{1};
    const SteadyTime t0 = time.now();
    EXPECT_FALSE(seen.digiDuplicate(10s, fp, t0));
    EXPECT_TRUE(seen.digiDuplicate(10s, fp, t0 + 10s));  // at exactly the hold-off: still a duplicate
    EXPECT_FALSE(seen.digiDuplicate(10s, fp, t0 + 10s + 1ns));
    seen.digiForget(fp);
    EXPECT_EQ(seen.size(), 0u);
    EXPECT_FALSE(seen.digiDuplicate(10s, fp, t0 + 11s));
    // Entries older than the hold-off are pruned at every lookup.
    EXPECT_FALSE(seen.digiDuplicate(10s, Sha256Digest{2}, t0 + 30s));
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DigiScheduleTest, TheDelayIsFixedPerPacketAndCallInRangeAndIgnoresLetterCase) {
    std::set<int64_t> seen;
    for (int i = 0; i < 400; ++i) {
        Sha256Digest fp{};
        fp[0] = static_cast<uint8_t>(i);
        fp[1] = static_cast<uint8_t>(i >> 8);
        const auto d = digiDelay("N0TST-1", fp);
        EXPECT_GE(d, 180ms);
        EXPECT_LE(d, 500ms);
        EXPECT_EQ(d, digiDelay("n0tst-1", fp));
        seen.insert(d.count());
    }
    EXPECT_GT(seen.size(), 200u);
    // A known value: the first two digest bytes, low first, modulo 321, plus 180.
    Sha256Digest zero{};
    Bytes input(zero.begin(), zero.end());
    for (char ch : std::string("N0TST-1")) input.push_back(static_cast<uint8_t>(ch));
    const Sha256Digest d = sha256(input.data(), input.size());
    EXPECT_EQ(digiDelay("N0TST-1", zero).count(), (d[0] | (d[1] << 8)) % 321 + 180);
    EXPECT_NE(digiDelay("N0TST-1", zero), digiDelay("N0TST-2", zero));
}

}  // namespace
}  // namespace qav
