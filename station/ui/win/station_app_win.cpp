#include "station/ui/win/station_app_win.h"

#include <windows.h>

#include "common/box_style.h"
#include "common/worker_threads.h"
#include "station/config/config.h"
#include "station/config/log.h"
#include "station/digi/startup_checks.h"
#include "station/rx/decode_worker.h"
#include "station/tx/station_keyer.h"
#include "station/ui/station_end.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"

namespace qav {

namespace {

// A worker still finishing may be waiting for the window thread to answer
// a synchronous call (a monitor append, say).
void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Runs the end of the program however stationMain is left.
class StationEnd {
public:
    explicit StationEnd(WorkerThreads& decodeWorker) : decodeWorker_(decodeWorker) {}
    ~StationEnd() {
        StationEndParts parts;
        parts.Workers = &stationWorkers();
        parts.Pump = pumpMessages;
        parts.PTT = &stationKeyer();
        parts.Receiver = &rxEngine();
        parts.Queue = &decodeQueue();
        parts.DecodeWorker = &decodeWorker_;
        parts.Log = logText;
        endStation(parts);
    }
    StationEnd(const StationEnd&) = delete;
    StationEnd& operator=(const StationEnd&) = delete;

private:
    WorkerThreads& decodeWorker_;
};

}  // namespace

int stationMain() {
    WorkerThreads decodeWorker;
    decodeWorker.start(rxDecodeWorker);
    StationEnd end(decodeWorker);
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
