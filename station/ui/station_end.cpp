#include "station/ui/station_end.h"

#include "common/format.h"

namespace qav {

void endStation(const StationEndParts& p) {
    // Exit skips the close sequence that stops it.
    if (!p.GPS->stop()) p.Log("Exit with the GPS reader still running");
    if (!p.Workers->waitAll(p.WorkerDrain, p.Pump))
        p.Log(format("Exit with %u worker thread(s) still running", static_cast<unsigned>(p.Workers->running())));
    // A worker that did not finish may hold the transmitter keyed.
    for (const std::string& line : p.PTT->forceRelease()) p.Log(line);
    // Before the decode worker ends: a worker finishing late may still
    // resume receive, which must then stay off.
    p.Receiver->Shutdown();
    p.Queue->close();
    if (!p.DecodeWorker->waitAll(p.DecodeDrain)) p.Log("Exit with the decode worker still running");
}

}  // namespace qav
