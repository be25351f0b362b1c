#pragma once
// The start-up self-tests of the digipeater and the carrier detector. A
// digipeater that might repeat wrongly is worse than none, so a failure
// turns digipeating off for this run.

#include <functional>
#include <string>

#include "common/error.h"

namespace qav {

struct SelfTestHooks {
    std::function<Error()> Digipeater;
    std::function<Error()> CarrierDetect;
    std::function<void(const std::string& message)> Log;
    // Sets DigiMode to "OFF" in memory; the file changes at the next save.
    std::function<void()> ForceDigiOff;
};

// The carrier detector is tested only after the digipeater passed. Answers
// whether both passed.
bool runStartupSelfTests(const SelfTestHooks& hooks);

// The station's: the real self-tests, the diagnostic log and the
// configuration.
SelfTestHooks stationSelfTestHooks();

}  // namespace qav
