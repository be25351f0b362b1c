#include "station/ui/win/station_app_win.h"

#include <windows.h>

#include "common/box_style.h"
#include "common/worker_threads.h"
#include "station/config/config.h"
#include "station/config/log.h"
#include "station/digi/startup_checks.h"
#include "station/gps/station_gps.h"
#include "station/rx/decode_worker.h"
#include "station/tx/station_keyer.h"
#include "station/tx/station_transmit.h"
#include "station/ui/station_end.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"

namespace qav {

namespace {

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
        parts.GPS = &stationGPSReceiver();
        parts.Log = logText;
        endStation(parts);
    }
    StationEnd(const StationEnd&) = delete;
    StationEnd& operator=(const StationEnd&) = delete;

private:
    WorkerThreads& decodeWorker_;
};

// The decode worker of the station, whose new frames go to the digipeater.
void decodeForTheStation() {
    DecodeWorkerHooks hooks = stationDecodeWorkerHooks();
    hooks.Digipeat = [](const std::string& line, const Bytes& frame) {
        stationDigipeater().maybeScheduleDigipeat(line, frame);
    };
    runDecodeWorker(decodeQueue(), stationRepeatFilter(), hooks);
}

}  // namespace

int stationMain() {
    WorkerThreads decodeWorker;
    decodeWorker.start(decodeForTheStation);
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
