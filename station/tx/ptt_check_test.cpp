#include "station/tx/ptt_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/fake_clock.h"
#include "common/format.h"
#include "station/fake_events.h"
#include "station/tx/fake_keyer.h"

namespace qav {
namespace {

// Records every call the sequence makes, in order, as one line each.
struct Recorder {
    std::vector<std::string> events;
    FakeEvents told{[this](const std::string& e) { add(e); }};
    bool rxRunning = true;
    FakeClock time;
    FakeKeyerPlatform radio;
    Keyer keyer{platformOf(this)};
    // The test's transmitter is told of nothing but its releases.
    FakeEvents released{[this](const std::string&) { add("release flag"); }};
    StationClosing closing;
    Transmitter transmitter{&released, &closing};
    std::optional<TransmitterClaim> elsewhere;  // another user's, for Busy

    void add(std::string e) { events.push_back(std::move(e)); }

    // The test's claim is refused for this answer.
    void refuse(TransmitterClaim::Answer answer) {
        if (answer == TransmitterClaim::Busy) elsewhere.emplace(transmitter.take());
        else closing.reach(StationClosing::Stage::Closing);
    }

    static KeyerPlatform platformOf(Recorder* r) {
        r->radio.Add = [r](std::string e) { r->add(std::move(e)); };
        return r->radio.platform();
    }

    PTTTestHooks hooks() {
        PTTTestHooks h;
        h.Box = [this](const std::string& caption, const std::string& text, unsigned style) {
            add(format("box %s|%s|%u", caption.c_str(), text.c_str(), style));
        };
        h.Events = &told;
        h.TakeTransmitter = [this] {
            TransmitterClaim claim = transmitter.take();
            add(claim.held() ? "take" : "take refused");
            return claim;
        };
        h.PauseRX = [this] {
            add("pause");
            PausedRX p;
            if (rxRunning) p = PausedRX{7, "Line In", 420, true};
            return p;
        };
        h.ResumeRX = [this](const PausedRX& p) {
            add(format("resume %u %s %lld", p.ID, p.Name.c_str(), static_cast<long long>(p.Threshold)));
        };
        time.OnSleep = [this](std::chrono::nanoseconds d) { add("sleep " + formatDuration(d)); };
        h.Time = &time;
        h.PTT = &keyer;
        return h;
    }
};

Config withKeying(const std::string& keying) {
    Config cfg = defaultConfig();
    cfg.Keying = keying;
    cfg.ExtCOM = "COM5";
    cfg.ExtLine = "RTS";
    cfg.RigModel = 3073;
    cfg.RigCOM = "COM7";
    return cfg;
}

using Events = std::vector<std::string>;

TEST(PTTTest, VOXAndReceiveOnlyOnlyExplain) {
    for (const auto& [keying, text] : std::vector<std::pair<std::string, std::string>>{
             {"VOX", "VOX does not issue a PTT command. Use a packet/audio test to exercise radio VOX."},
             {"RECEIVE ONLY", "Receive Only blocks PTT."}}) {
        Recorder r;
        runPTTTest(withKeying(keying), r.hooks());
        EXPECT_EQ(r.events, Events{"box PTT Test|" + text + "|64"}) << keying;
    }
}

TEST(PTTTest, ExternalInterfaceKeysForTheKeyedTimeWithReceivePaused) {
    Recorder r;
    runPTTTest(withKeying("EXTERNAL INTERFACE"), r.hooks());
    EXPECT_EQ(r.events, (Events{"take", "status PTT: TEST", "pause", "log PTT TEST RX RELEASE SETTLE 80ms",
                                "sleep 80ms", "ext COM5 RTS on", "sleep 800ms", "ext COM5 RTS off",
                                "status PTT: IDLE", "log PTT test passed: EXTERNAL INTERFACE",
                                "log PTT TEST RX RESUME SETTLE 120ms", "sleep 120ms", "resume 7 Line In 420",
                                "release flag"}));
}

TEST(PTTTest, ReceiveStoppedBeforehandIsNeitherSettledNorResumed) {
    Recorder r;
    r.rxRunning = false;
    Config cfg = withKeying("EXTERNAL INTERFACE");
    cfg.ExtLine = "RTS+DTR";
    cfg.ExtInvert = true;
    runPTTTest(cfg, r.hooks());
    EXPECT_EQ(r.events, (Events{"take", "status PTT: TEST", "pause", "ext COM5 RTS+DTR on inverted", "sleep 800ms",
                                "ext COM5 RTS+DTR off inverted", "status PTT: IDLE",
                                "log PTT test passed: EXTERNAL INTERFACE", "release flag"}));
}

TEST(PTTTest, HamlibUsesTheX6100TimingOnlyForThatRadio) {
    struct Case {
        int64_t model;
        const char* release;
        const char* resume;
        const char* deadline;
    };
    for (const Case& c : {Case{3087, "220ms", "350ms", "800ms"}, Case{3073, "80ms", "120ms", "2s"}}) {
        Recorder r;
        Config cfg = withKeying("HAMLIB PTT");
        cfg.RigModel = c.model;
        runPTTTest(cfg, r.hooks());
        const Events expected = {"take",
                                 "status PTT: TEST",
                                 "pause",
                                 format("log PTT TEST RX RELEASE SETTLE %s", c.release),
                                 format("sleep %s", c.release),
                                 format("hamlib start %lld COM7", static_cast<long long>(c.model)),
                                 "rig on 2s",
                                 "sleep 800ms",
                                 format("rig off %s", c.deadline),
                                 "rig close",
                                 "status PTT: IDLE",
                                 "log PTT test passed: HAMLIB PTT",
                                 format("log PTT TEST RX RESUME SETTLE %s", c.resume),
                                 format("sleep %s", c.resume),
                                 "resume 7 Line In 420",
                                 "release flag"};
        EXPECT_EQ(r.events, expected)
            << c.model;
    }
}

// The external interface's 220 ms settle belongs to the X6100 on Hamlib
// only, whatever radio happens to be selected.
TEST(PTTTest, X6100SelectedButKeyedByTheInterfaceKeepsNormalSettles) {
    Recorder r;
    Config cfg = withKeying("EXTERNAL INTERFACE");
    cfg.RigModel = 3087;
    runPTTTest(cfg, r.hooks());
    EXPECT_EQ(r.events[3], "log PTT TEST RX RELEASE SETTLE 80ms");
}

TEST(PTTTest, FailuresAreReportedAndReceiveIsResumedAfterTheBox) {
    struct Case {
        const char* name;
        const char* keying;
        void (*arrange)(Recorder&);
        Events between;  // from the key attempt up to "status PTT: IDLE"
        const char* error;
    };
    const std::vector<Case> cases = {
        {"serial key", "EXTERNAL INTERFACE",
         [](Recorder& r) { r.radio.KeyError = Error::fail("could not open COM5: Access is denied."); },
         {"ext COM5 RTS on"}, "could not open COM5: Access is denied."},
        {"serial release", "EXTERNAL INTERFACE",
         [](Recorder& r) { r.radio.ReleaseError = Error::fail("CLRRTS failed: The request is not supported."); },
         {"ext COM5 RTS on", "sleep 800ms", "ext COM5 RTS off"}, "CLRRTS failed: The request is not supported."},
        {"hamlib start", "HAMLIB PTT",
         [](Recorder& r) { r.radio.StartError = Error::fail("Select the radio CAT COM port before using Hamlib PTT"); },
         {"hamlib start 3073 COM7"}, "Select the radio CAT COM port before using Hamlib PTT"},
        {"hamlib key", "HAMLIB PTT", [](Recorder& r) { r.radio.RigKeyError = Error::fail("Hamlib returned RPRT -9"); },
         {"hamlib start 3073 COM7", "rig on 2s", "rig close"}, "Hamlib returned RPRT -9"},
        {"hamlib release", "HAMLIB PTT",
         [](Recorder& r) { r.radio.RigReleaseError = Error::fail("read tcp 127.0.0.1:4541: i/o timeout"); },
         {"hamlib start 3073 COM7", "rig on 2s", "sleep 800ms", "rig off 2s", "rig close"},
         "read tcp 127.0.0.1:4541: i/o timeout"},
    };
    for (const Case& c : cases) {
        Recorder r;
        c.arrange(r);
        runPTTTest(withKeying(c.keying), r.hooks());
        Events expected = {"take", "status PTT: TEST", "pause", "log PTT TEST RX RELEASE SETTLE 80ms", "sleep 80ms"};
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        for (const std::string& e : {std::string("status PTT: IDLE"), format("log PTT test failed: %s", c.error),
                                     format("box PTT Test|%s|16", c.error),
                                     std::string("log PTT TEST RX RESUME SETTLE 120ms"), std::string("sleep 120ms"),
                                     std::string("resume 7 Line In 420"), std::string("release flag")})
            expected.push_back(e);
        EXPECT_EQ(r.events, expected) << c.name;
    }
}

// Taken by another: the operator is told to try again. Closing: the window
// is going, so nothing is shown.
TEST(PTTTest, RefusedWhileTheTransmitterIsTakenOrTheStationCloses) {
    for (const char* keying : {"EXTERNAL INTERFACE", "HAMLIB PTT"}) {
        Recorder r;
        r.refuse(TransmitterClaim::Busy);
        runPTTTest(withKeying(keying), r.hooks());
        EXPECT_EQ(r.events, (Events{"take refused",
                                    "box PTT Test|A transmission or another PTT test is in progress. Run the PTT test "
                                    "again when it has finished.|64"}))
            << keying;

        Recorder closing;
        closing.refuse(TransmitterClaim::Closing);
        runPTTTest(withKeying(keying), closing.hooks());
        EXPECT_EQ(closing.events, Events{"take refused"}) << keying;
    }
}

}  // namespace
}  // namespace qav
