#include "station/ui/win/transmit_win.h"

#include "common/worker_threads.h"
#include "station/config/config.h"
#include "station/gps/beacon.h"
#include "station/gps/position.h"
#include "station/tx/operator_frame.h"
#include "station/tx/station_transmit.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"

namespace qav {

namespace {

// `buildCurrentFrame`, on the transmission thread: the window's reads are
// requests its thread serves.
ComposedFrame buildCurrentFrame() {
    captureMain();
    const Config cfg = currentConfig();
    return composeFrame(cfg, getText(mainControl(kTxMessageEdit)), [] { return positionReport(currentPosition()); });
}

TransmitHooks operatorHooks() {
    TransmitHooks h = stationTransmitHooks();
    h.Box = [](const std::string& caption, const std::string& text, unsigned style) { msgBox(caption, text, style); };
    h.AppendMonitor = appendMonitor;
    h.RecordBeacon = [] { recordBeaconSent(systemClock().now(), currentGPS()); };
    h.NoteRefusedBeacon = [](const std::string& reason) { return stationBeacons().noteRefusal(reason); };
    return h;
}

}  // namespace

void startTransmit(bool automatic) {
    TransmitterClaim claim = stationTransmitter().take();
    if (!claim.held()) return;
    updateMainMode();
    stationWorkers().start([automatic, claim = std::move(claim)]() mutable {
        runOperatorTransmit(automatic, std::move(claim), buildCurrentFrame, operatorHooks());
    });
}

}  // namespace qav
