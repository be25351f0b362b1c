#include "station/tx/ptt_check.h"

#include "common/box_style.h"
#include "common/format.h"
#include "station/config/choices.h"
#include "station/tx/receive_pause.h"
#include "station/tx/tx_timing.h"

namespace qav {

namespace {

// A key that failed is not followed by a release: the transmitter never
// confirmed keying, and ending rigctld is the clean-up.
Error keyForTheKeyedTime(Keying& keying, Clock& clock) {
    if (Error err = keying.startRig()) return err;
    if (Error err = keying.key()) return err;
    clock.sleep(kPTTTestKeyedTime);
    return keying.release();
}

}  // namespace

std::optional<std::string> pttTestRefusal(const Config& cfg) {
    switch (keyingOf(cfg.Keying)) {
        case KeyingKind::VOX: return "VOX does not issue a PTT command. Use a packet/audio test to exercise radio VOX.";
        case KeyingKind::ReceiveOnly: return "Receive Only blocks PTT.";
        default: return std::nullopt;
    }
}

void runPTTTest(const Config& cfg, const PTTTestHooks& hooks) {
    const KeyingKind kind = keyingOf(cfg.Keying);
    if (std::optional<std::string> refusal = pttTestRefusal(cfg)) {
        hooks.Box(kPTTTestCaption, *refusal, kBoxInformation);
        return;
    }
    // The test uses the same receive pause, serial lines and rigctld port as
    // a transmission; running both at once would leave receive stopped or
    // the radio keyed by whichever finished last.
    // A station that is closing starts nothing, and says nothing: its
    // window is going away.
    TransmitterClaim claim = hooks.TakeTransmitter();
    if (claim.answer() == TransmitterClaim::Busy)
        hooks.Box(kPTTTestCaption, kPTTTestBusyText, kBoxInformation);
    if (!claim.held()) return;

    hooks.Events->status("PTT: TEST");
    {
        ReceivePause receive(hooks.PauseRX, hooks.ResumeRX, *hooks.Time, cfg,
                             [&hooks](const std::string& what) { hooks.Events->log("PTT TEST " + what); });
        Error err;
        {
            // Hamlib is the test's keying for anything but the interface.
            Config keyingCfg = cfg;
            if (kind != KeyingKind::ExternalInterface) keyingCfg.Keying = keyingName(KeyingKind::HamlibPTT);
            std::unique_ptr<Keying> keying = hooks.PTT->begin(keyingCfg);
            err = keyForTheKeyedTime(*keying, *hooks.Time);
            keying->closeRig();
        }

        hooks.Events->status("PTT: IDLE");
        if (err) {
            hooks.Events->log(format("PTT test failed: %s", err.message().c_str()));
            hooks.Box(kPTTTestCaption, err.message(), kBoxError);
        } else {
            hooks.Events->log(format("PTT test passed: %s", cfg.Keying.c_str()));
        }
    }
    // Last, so that a transmission due meanwhile finds receive running again
    // and pauses it itself.
    claim.release();
}

}  // namespace qav
