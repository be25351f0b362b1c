#include "station/digi/startup_checks.h"

#include "common/format.h"
#include "station/config/choices.h"
#include "station/config/config.h"
#include "station/digi/digipeat.h"
#include "station/modem/dcd.h"

namespace qav {

bool runStartupChecks(const StartupCheckHooks& hooks) {
    if (Error err = hooks.Digipeater()) {
        hooks.Events->log(format("QAV v1.0 BETA DIGI SELF-TEST FAILED: %s", err.message().c_str()));
        hooks.ForceDigiOff();
        return false;
    }
    if (Error err = hooks.CarrierDetect()) {
        hooks.Events->log(format("QAV v1.0 BETA DCD SELF-TEST FAILED: %s", err.message().c_str()));
        hooks.ForceDigiOff();
        return false;
    }
    hooks.Events->log(
        "QAV v1.0 BETA DIGI/DCD SELF-TEST PASSED: WIDE1-1 / WIDE2-1 / WIDE2-2 / duplicate fingerprint / Bell-202 DCD");
    return true;
}

StartupCheckHooks stationStartupCheckHooks(ConfigStore& config, StationEvents& events) {
    StartupCheckHooks h;
    h.Digipeater = validateDigipeaterCore;
    h.CarrierDetect = validateDCDCore;
    h.Events = &events;
    h.ForceDigiOff = [&config] { config.update([](Config& c) { c.DigiMode = digiModeName(DigiModeKind::Off); }); };
    return h;
}

}  // namespace qav
