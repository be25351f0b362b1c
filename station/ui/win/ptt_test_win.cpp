// The PTT TEST button: the test sequence on the station's receive engine,
// serial ports, rigctld, log and message boxes.

#include "common/worker_threads.h"
#include "station/config/config.h"
#include "station/config/log.h"
#include "station/rx/rx_engine.h"
#include "station/tx/ptt_check.h"
#include "station/tx/station_keyer.h"
#include "station/tx/station_transmit.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/radio_dialog_win.h"

namespace qav {

namespace {

PTTTestHooks stationPTTTestHooks() {
    PTTTestHooks h;
    h.Box = [](const std::string& caption, const std::string& text, unsigned style) { msgBox(caption, text, style); };
    h.Log = logText;
    h.Status = [](const std::string& text) { stationTransmitter().setStatus(text); };
    // The window refreshes SEND whenever the transmitter changes hands; the
    // transmitter itself tells it when the claim gives it back.
    h.TakeTransmitter = [] {
        TransmitterClaim claim = stationTransmitter().take();
        if (claim.held()) postTXStatus(1);
        return claim;
    };
    h.PauseRX = [] { return rxEngine().PauseForTX(); };
    h.ResumeRX = resumeStationReceive;
    h.PTT = &stationKeyer();
    return h;
}

}  // namespace

void pttTest() {
    // Nor is the dialog captured: the close saves the configuration.
    if (stationTransmitter().closing()) return;
    radioCapture();
    const Config cfg = currentConfig();
    stationWorkers().start([cfg] { runPTTTest(cfg, stationPTTTestHooks()); });
}

}  // namespace qav
