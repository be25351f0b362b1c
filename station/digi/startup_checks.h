#pragma once
// The checks the station runs once at start-up: the digipeat transform and
// the carrier detector against answers known in advance. A digipeater that
// might repeat wrongly is worse than none, so a failure turns digipeating
// off for this run.

#include <functional>
#include <string>

#include "common/error.h"
#include "station/config/config_store.h"
#include "station/station_events.h"

namespace qav {

struct StartupCheckHooks {
    std::function<Error()> Digipeater;
    std::function<Error()> CarrierDetect;
    StationEvents* Events = nullptr;
    // Sets DigiMode to "OFF" in memory; the file changes at the next save.
    std::function<void()> ForceDigiOff;
};

// The carrier detector is checked only after the digipeater passed.
// Answers whether both passed.
bool runStartupChecks(const StartupCheckHooks& hooks);

// The station's: the real checks, its events and configuration.
StartupCheckHooks stationStartupCheckHooks(ConfigStore& config, StationEvents& events);

}  // namespace qav
