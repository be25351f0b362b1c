// The station's receive side: the one engine on the process's wave table,
// and the decode worker's hooks and repeat filter; Windows only, since only
// there is a wave table.

#include "common/exe_dir.h"
#include "station/config/log.h"
#include "station/rx/decode_worker.h"
#include "station/rx/repeat_filter.h"
#include "station/rx/rx_engine.h"

namespace qav {

RXEngineHooks stationRXEngineHooks() {
    RXEngineHooks hooks;
    hooks.Winmm = &winmm();
    hooks.Log = logText;
    hooks.Post = [](RXUpdate u) { postRX(std::move(u)); };
    hooks.Offer = [](WindowJob job) { return decodeQueue().offer(std::move(job)); };
    hooks.Stream = [](SampleView block, bool carrier, bool firstOfRun) {
        decodeQueue().offerBlock(block, carrier, firstOfRun);
    };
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
    hooks.Log = logText;
    hooks.Post = [](RXUpdate u) { postRX(std::move(u)); };
    hooks.Recycle = [](std::vector<int16_t> samples) { rxEngine().recycle(std::move(samples)); };
    return hooks;
}

RepeatFilter& stationRepeatFilter() {
    // Never destroyed: the decode worker may still run when the process exits.
    static RepeatFilter* filter = new RepeatFilter();
    return *filter;
}

}  // namespace qav
