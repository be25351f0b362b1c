#include "station/tx/ptt_test_sequence.h"

#include "common/format.h"
#include "station/tx/tx_timing.h"
#include "common/box_style.h"

namespace qav {

namespace {

Error keyExternal(const Config& cfg, const PTTTestHooks& hooks) {
    if (Error err = hooks.ExternalPTT(cfg.ExtCOM, cfg.ExtLine, true, cfg.ExtInvert)) return err;
    hooks.Sleep(kPTTTestKeyedTime);
    return hooks.ExternalPTT(cfg.ExtCOM, cfg.ExtLine, false, cfg.ExtInvert);
}

Error keyHamlib(const Config& cfg, const PTTTestHooks& hooks) {
    Result<std::unique_ptr<PTTRig>> rig = hooks.StartHamlib(cfg);
    if (!rig.ok()) return rig.Err;
    Error err = rig.Value->PTTTimeout(true, kHamlibKeyDeadline);
    // A key that failed is not followed by a release: the rig never
    // confirmed transmitting, and ending rigctld below is the clean-up.
    if (!err) {
        hooks.Sleep(kPTTTestKeyedTime);
        err = rig.Value->PTTTimeout(false, hamlibReleaseDeadline(cfg));
    }
    rig.Value->Close();
    return err;
}

}  // namespace

void runPTTTest(const Config& cfg, const PTTTestHooks& hooks) {
    if (cfg.Keying == "VOX") {
        hooks.Box(kPTTTestCaption,
                  "VOX does not issue a PTT command. Use a packet/audio test to exercise radio VOX.",
                  kBoxInformation);
        return;
    }
    if (cfg.Keying == "RECEIVE ONLY") {
        hooks.Box(kPTTTestCaption, "Receive Only blocks PTT.", kBoxInformation);
        return;
    }
    // The test uses the same receive pause, serial lines and rigctld port as
    // a transmission; running both at once would leave receive stopped or
    // the radio keyed by whichever finished last.
    if (!hooks.TakeTransmitter()) {
        hooks.Box(kPTTTestCaption,
                  "A transmission or another PTT test is in progress. Run the PTT test again when it has "
                  "finished.",
                  kBoxInformation);
        return;
    }

    hooks.Status("PTT: TEST");
    const PausedRX paused = hooks.PauseRX();
    if (paused.WasRunning) {
        const auto settle = rxReleaseSettle(cfg);
        hooks.Log(format("PTT TEST RX RELEASE SETTLE %s", formatDuration(settle).c_str()));
        hooks.Sleep(settle);
    }

    const Error err = cfg.Keying == "EXTERNAL INTERFACE" ? keyExternal(cfg, hooks) : keyHamlib(cfg, hooks);

    hooks.Status("PTT: IDLE");
    if (err) {
        hooks.Log(format("PTT test failed: %s", err.message().c_str()));
        hooks.Box(kPTTTestCaption, err.message(), kBoxError);
    } else {
        hooks.Log(format("PTT test passed: %s", cfg.Keying.c_str()));
    }

    if (paused.WasRunning) {
        const auto settle = rxResumeSettle(cfg);
        hooks.Log(format("PTT TEST RX RESUME SETTLE %s", formatDuration(settle).c_str()));
        hooks.Sleep(settle);
        hooks.ResumeRX(paused);
    }
    // Last, so that a transmission due meanwhile finds receive running again
    // and pauses it itself.
    hooks.ReleaseTransmitter();
}

}  // namespace qav
