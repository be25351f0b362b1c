#include "station/station_end.h"

#include "common/format.h"

namespace qav {

void beginClosing(const StationClosingParts& p) {
    p.Closing->reach(StationClosing::Stage::Closing);
    p.Requests->close();
    const auto taken = [&p] { return p.TX->busy() || p.Requests->ownPending(); };
    // The moment the operator closed, and whether a transmission already
    // had the transmitter then: none can take it from here on, so a stage
    // logged after a "free" line is a transmission that should not be.
    p.Events->log(taken() ? "Closing: no transmission starts from here on; transmitter taken"
                          : "Closing: no transmission starts from here on; transmitter free");
    // The decode worker would otherwise go on offering the digipeater new
    // repeats, each one more line saying it was dropped for the closing.
    p.StopReceive();
    const SteadyTime deadline = p.Time->now() + p.TransmitterWait;
    while (taken() && p.Time->now() < deadline) {
        p.Pump();
        p.Time->sleep(std::chrono::milliseconds(10));
    }
    if (p.TX->busy()) {
        p.Events->log(format(
            "Closing while the transmitter is still taken after %llds",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(p.TransmitterWait).count())));
        for (const std::string& line : p.PTT->forceRelease()) p.Events->log(line);
    }
    // A transmission that saw no closing yet when it ended may have resumed
    // receive meanwhile.
    p.StopReceive();
}

bool endStation(const StationEndParts& p) {
    // Every way out, a failed start-up among them: a repeat still waiting
    // for its channel must not start a transmission now.
    p.Closing->reach(StationClosing::Stage::Closing);
    p.Requests->close();
    bool stopped = true;
    // Exit skips the close sequence that stops it.
    if (!p.GPS->stop()) {
        p.Events->log("Exit with the GPS reader still running");
        stopped = false;
    }
    if (!p.Workers->waitAll(p.WorkerDrain, p.Pump)) {
        p.Events->log(
            format("Exit with %u worker thread(s) still running", static_cast<unsigned>(p.Workers->running())));
        stopped = false;
    }
    // A worker that did not finish may hold the transmitter keyed.
    for (const std::string& line : p.PTT->forceRelease()) p.Events->log(line);
    // Before the decode worker ends: a worker finishing late may still
    // resume receive, which must then stay off.
    if (!p.Receiver->Shutdown()) {
        p.Events->log("Exit with the capture thread still running");
        stopped = false;
    }
    p.Queue->close();
    if (!p.DecodeWorker->waitAll(p.DecodeDrain)) {
        p.Events->log("Exit with the decode worker still running");
        stopped = false;
    }
    return stopped;
}

}  // namespace qav
