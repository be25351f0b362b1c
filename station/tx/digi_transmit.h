#pragma once
// Putting a digipeat on the air once its channel is clear: the live
// configuration may have switched the digipeater off or changed its call
// meanwhile, an operator transmission or another digipeat may hold the
// transmitter, or the station may be closing; each drops the repeat, which
// a later copy may then take.

#include <functional>

#include "station/digi/digi_schedule.h"
#include "station/tx/transmit_sequence.h"
#include "station/tx/tx_state.h"

namespace qav {

struct DigiTransmitHooks {
    std::function<Config()> CurrentConfig;
    std::function<TransmitterClaim()> TakeTransmitter;
    std::function<void(const Sha256Digest& fingerprint)> Forget;
    std::function<void(const std::string& message)> Log;
    std::function<void(const std::string& line)> MonitorLine;
    // The window refreshes SEND: the transmitter has been taken.
    std::function<void()> RefreshMode;
    // Runs the transmission on a thread of its own, which the claim goes
    // with.
    std::function<void(Transmission t, TransmitterClaim claim)> Transmit;
};

// `startDigiTransmit`, on a scheduling thread; returns once the repeat is
// dropped or handed to its transmission thread.
void startDigiTransmit(DigiCandidate candidate, const DigiTransmitHooks& hooks);

}  // namespace qav
