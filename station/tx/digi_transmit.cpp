/*
 * Makes the last decision on a waiting repeat and either drops it or hands it on. Each drop calls
 * Forget with the fingerprint and then logs; a pass moves the candidate's configuration, frame and
 * line into a Transmission, which leaves together with the transmitter claim.
 */
#include "station/tx/digi_transmit.h"

#include "common/ascii_case.h"
#include "station/config/choices.h"

namespace qav {

void startDigiTransmit(DigiCandidate c, const DigiTransmitHooks& h) {
    // One copy serves both the check and the radio settings, so the two cannot disagree.
    const Config live = h.CurrentConfig();
    if (digiModeOf(live.DigiMode) == DigiModeKind::Off || keyingOf(live.Keying) == KeyingKind::ReceiveOnly ||
        !equalIgnoringAsciiCase(live.DigiCall, c.Cfg.DigiCall)) {
        h.Forget(c.Fingerprint);
        h.Log("DIGI DROP disabled/config changed " + c.Line);
        return;
    }
    // The repeat keys and plays with the radio settings in force now.
    c.Cfg.radio() = live.radio();
    // Asked for only after the check, so a stale repeat leaves the transmitter alone.
    TransmitterClaim claim = h.TakeTransmitter();
    switch (claim.answer()) {
        case TransmitterClaim::Taken:
            break;
        case TransmitterClaim::Busy:
            h.Forget(c.Fingerprint);
            h.Log("DIGI DROP transmitter busy " + c.Line);
            h.MonitorLine("DIGI DROP TX BUSY: " + c.Line);
            return;
        case TransmitterClaim::Closing:
            h.Forget(c.Fingerprint);
            h.Log("DIGI DROP closing " + c.Line);
            return;
    }
    h.RefreshMode();
    Transmission t;
    t.Kind = TransmitKind::Digipeat;
    t.Cfg = std::move(c.Cfg);
    t.Frame = std::move(c.Frame);
    t.Line = std::move(c.Line);
    t.Fingerprint = c.Fingerprint;
    h.Transmit(std::move(t), std::move(claim));
}

}  // namespace qav
