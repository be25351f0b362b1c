/*
 * Runs startDigiTransmit against hooks that write each call into one list of strings, so a test
 * can compare both which hooks ran and in what order. The claims come from a real Transmitter. A
 * test takes a candidate, whose configuration is a snapshot of the live one, then changes the live
 * one to stand for what happened while the repeat waited, and looks at the events and the
 * Transmission handed over.
 */
#include "station/tx/digi_transmit.h"

#include <gtest/gtest.h>

#include <vector>

namespace qav {
namespace {

using Events = std::vector<std::string>;

class DigiTransmitStart : public ::testing::Test {
protected:
    Config live = defaultConfig();
    Transmitter transmitter;
    Events events;
    std::vector<Transmission> started;

    DigiTransmitStart() {
        live.DigiMode = "WIDE1/WIDE2 NEW-N";
        live.DigiCall = "N0TST-1";
        live.Keying = "VOX";
    }

    // The hooks capture the fixture itself, so they see changes made to the live configuration
    // after this call and must not outlive the test.
    DigiTransmitHooks hooks() {
        DigiTransmitHooks h;
        h.CurrentConfig = [this] { return live; };
        h.TakeTransmitter = [this] {
            TransmitterClaim claim = transmitter.take();
            // Recorded before the claim is returned, so a refusal shows in the list ahead of the
            // drop it causes.
            events.push_back(claim.held() ? "take" : "take refused");
            return claim;
        };
        h.Forget = [this](const Sha256Digest&) { events.push_back("forget"); };
        h.Log = [this](const std::string& m) { events.push_back("log " + m); };
        h.MonitorLine = [this](const std::string& l) { events.push_back("line " + l); };
        h.RefreshMode = [this] { events.push_back("refresh"); };
        h.Transmit = [this](Transmission t, TransmitterClaim claim) {
            events.push_back("transmit");
            // The claim has to arrive still held, or the transmission would run without owning the
            // transmitter.
            EXPECT_TRUE(claim.held());
            started.push_back(std::move(t));
        };
        return h;
    }

    DigiCandidate candidate() {
        DigiCandidate c;
        c.Cfg = live;
        // Set whatever the live keying is, so the snapshot can differ from it.
        c.Cfg.Keying = "VOX";
        c.Frame = {1, 2, 3};
        c.Line = "K1ABC>APRS,N0TST-1*,WIDE2-1: hi";
        return c;
    }
};

TEST_F(DigiTransmitStart, TheRepeatTakesTheTransmitterWithTheRadioSettingsInForceNow) {
    DigiCandidate c = candidate();
    c.Cfg.DigiCall = "n0tst-1";  // letter case does not count as a change
    live.Keying = "EXTERNAL INTERFACE";
    live.ExtCOM = "COM9";
    live.AudioOutput = "USB Audio CODEC";
    live.APRSComment = "not a radio setting";
    // The candidate is passed by value, so the frame and line moved out of that copy can still be
    // compared with this one below.
    startDigiTransmit(c, hooks());
    EXPECT_EQ(events, (Events{"take", "refresh", "transmit"}));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].Kind, TransmitKind::Digipeat);
    EXPECT_EQ(started[0].Cfg.Keying, "EXTERNAL INTERFACE");
    EXPECT_EQ(started[0].Cfg.ExtCOM, "COM9");
    EXPECT_EQ(started[0].Cfg.AudioOutput, "USB Audio CODEC");
    // The comment lies outside the radio settings, so the snapshot's default is sent and not the
    // live text.
    EXPECT_EQ(started[0].Cfg.APRSComment, defaultConfig().APRSComment);
    EXPECT_EQ(started[0].Line, c.Line);
    EXPECT_EQ(started[0].Frame, c.Frame);
}

// The snapshot's other settings stay as they were when the frame was heard.
TEST_F(DigiTransmitStart, EveryRadioSettingAndNothingElseIsRefreshed) {
    const DigiCandidate c = candidate();
    Config expected = c.Cfg;
    auto radio = [](Config& r) {
        r.AudioInput = "Line In (USB Audio CODEC)";
        r.AudioOutput = "USB Audio CODEC";
        r.RXThreshold = 900;
        r.Keying = "HAMLIB PTT";
        r.ExtCOM = "COM9";
        r.ExtLine = "RTS+DTR";
        r.ExtInvert = true;
        r.RigModel = 3087;
        r.RigName = "Xiegu X6100";
        r.RigCOM = "COM4";
        r.RigBaud = 19200;
    };
    // The same changes go to the expected snapshot and to the live configuration; those that
    // follow go to the live one alone and must not reach the transmission.
    radio(expected);
    radio(live);
    live.Mode = "APRS";
    live.MyCall = "K1ABC";
    live.Dest = "APZ001";
    live.Path = "WIDE2-2";
    live.AutoStartRX = true;
    live.PositionSource = "GPS";
    live.ManualLat = "10";
    live.ManualLon = "20";
    live.GPSCOM = "COM7";
    live.GPSBaud = 9600;
    live.BeaconMode = "ADAPTIVE";
    live.FixedInterval = "1 min";
    live.APRSComment = "not a radio setting";
    // Another digipeater mode that is not off does not drop the repeat; only switching it off
    // does.
    live.DigiMode = "WIDE1-1 FILL-IN";
    live.DigiMaxHops = 1;
    live.DigiDupeSeconds = 120;

    startDigiTransmit(c, hooks());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].Cfg, expected);
}

// The expected events hold no take, because the configuration is checked first, and no line,
// because this drop goes to the log alone.
TEST_F(DigiTransmitStart, ChangesWhileWaitingDropTheRepeatSilently) {
    for (auto change : std::vector<std::function<void(Config&)>>{
             [](Config& c) { c.DigiMode = "OFF"; }, [](Config& c) { c.Keying = "RECEIVE ONLY"; },
             [](Config& c) { c.DigiCall = "N0TST-2"; }}) {
        events.clear();
        DigiCandidate c = candidate();
        change(live);
        startDigiTransmit(c, hooks());
        EXPECT_EQ(events, (Events{"forget", "log DIGI DROP disabled/config changed " + c.Line}));
        live = candidate().Cfg;
    }
}

// Busy: the monitor says so. Closing: the window is going, only the log
// keeps it. Neither starts a transmission, and the packet stays eligible.
TEST_F(DigiTransmitStart, ABusyTransmitterOrAClosingStationDropsTheRepeat) {
    const DigiCandidate c = candidate();
    // Held until the test ends, so both calls below are refused.
    TransmitterClaim elsewhere = transmitter.take();
    startDigiTransmit(c, hooks());
    EXPECT_EQ(events, (Events{"take refused", "forget", "log DIGI DROP transmitter busy " + c.Line,
                              "line DIGI DROP TX BUSY: " + c.Line}));

    events.clear();
    // The transmitter is still held elsewhere here, so the expected answer also shows that closing
    // wins over busy.
    transmitter.setClosing(true);
    startDigiTransmit(c, hooks());
    EXPECT_EQ(events, (Events{"take refused", "forget", "log DIGI DROP closing " + c.Line}));
    EXPECT_TRUE(started.empty());
}

}  // namespace
}  // namespace qav
