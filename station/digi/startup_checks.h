#pragma once
// The checks the station runs once at start-up: the digipeat transform and
// the carrier detector against answers known in advance. A digipeater that
// might repeat wrongly is worse than none, so a failure turns digipeating
// off for this run.

#include <functional>
#include <string>

#include "common/error.h"
#include "station/config/config_store.h"
#include "station/config/log.h"

namespace qav {

struct StartupCheckHooks {
    std::function<Error()> Digipeater;
    std::function<Error()> CarrierDetect;
    std::function<void(const std::string& message)> Log;
    // Sets DigiMode to "OFF" in memory; the file changes at the next save.
    std::function<void()> ForceDigiOff;
};

// The carrier detector is checked only after the digipeater passed.
// Answers whether both passed.
bool runStartupChecks(const StartupCheckHooks& hooks);

// The station's: the real checks, its diagnostic log and configuration.
StartupCheckHooks stationStartupCheckHooks(ConfigStore& config, DiagnosticLog& log);

}  // namespace qav
