#include "station/ui/win/station_app_win.h"

#include <thread>

#include "common/box_style.h"
#include "station/config/config.h"
#include "station/config/log.h"
#include "station/digi/startup_checks.h"
#include "station/rx/decode_worker.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"

namespace qav {

int stationMain() {
    // The worker serves the receive engine for the whole life of the
    // program and ends with the process.
    std::thread(rxDecodeWorker).detach();
    loadConfig();
    logLine("QAV v1.0 BETA starting");
    runStartupChecks(stationStartupCheckHooks());

    Error err = registerClass();
    if (!err) err = createMain();
    if (err) {
        // No window exists to own the box, and nothing else would tell the
        // operator why the program did not appear.
        ownedBox(nullptr, "QAV", err.message(), kBoxError);
        return 1;
    }
    messageLoop();
    logLine("QAV v1.0 BETA closed");
    return 0;
}

}  // namespace qav
