// The station's receive side: the one engine on the process's winmm table,
// and the decode worker that serves it for the life of the program.

#include "common/exe_dir.h"
#include "station/config/log.h"
#include "station/rx/decode_worker.h"
#include "station/rx/rx_engine.h"

namespace qav {

namespace {

// Messages go to the log byte for byte; a monitor line may hold anything.
void logMessage(const std::string& message) { appendLogLine(logPath(), message); }

}  // namespace

RXEngineHooks stationRXEngineHooks() {
    RXEngineHooks hooks;
    hooks.Winmm = &winmm();
    hooks.Clock = systemWaitClock();
    hooks.Log = logMessage;
    hooks.Post = [](RXUpdate u) { postRX(std::move(u)); };
    hooks.Offer = [](rxDecodeJob job) { return decodeQueue().offer(std::move(job)); };
    hooks.CaptureFile = joinPath(exeDir(), "QAV_v1.0_BETA_Last_RX.wav");
    return hooks;
}

RXEngine& rxEngine() {
    // Never destroyed: capture may still be running when the process exits.
    static RXEngine* engine = new RXEngine(stationRXEngineHooks());
    return *engine;
}

DecodeWorkerHooks stationDecodeWorkerHooks() {
    DecodeWorkerHooks hooks;
    hooks.Now = [] { return std::chrono::steady_clock::now(); };
    hooks.Log = logMessage;
    // The digipeater's scheduler takes each new frame here once it is part
    // of the station; until then frames are shown and logged only.
    hooks.Digipeat = [](const std::string&, const Bytes&) {};
    hooks.Post = [](RXUpdate u) { postRX(std::move(u)); };
    return hooks;
}

void rxDecodeWorker() {
    const DecodeWorkerHooks hooks = stationDecodeWorkerHooks();
    RXEngine& engine = rxEngine();
    for (;;) runDecodeJob(engine, decodeQueue().take(), hooks);
}

}  // namespace qav
