#include "station/ui/win/transmit_win.h"

#include <windows.h>

#include <chrono>

#include "common/worker_threads.h"
#include "station/config/config.h"
#include "station/config/log.h"
#include "station/gps/beacon.h"
#include "station/gps/position.h"
#include "station/tx/operator_frame.h"
#include "station/tx/station_keyer.h"
#include "station/tx/station_transmit.h"
#include "station/tx/tx_state.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"

namespace qav {

namespace {

constexpr auto kTransmitterWait = std::chrono::seconds(5);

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
    return h;
}

}  // namespace

void startTransmit(bool automatic) {
    if (!takeTransmitter()) return;
    updateMainMode();
    stationWorkers().start([automatic] { runOperatorTransmit(automatic, buildCurrentFrame, operatorHooks()); });
}

void waitForTransmitter() {
    const auto deadline = std::chrono::steady_clock::now() + kTransmitterWait;
    while (txIsBusy() && std::chrono::steady_clock::now() < deadline) {
        pumpMessages();
        Sleep(10);
    }
    if (!txIsBusy()) return;
    logLine("Closing while the transmitter is still taken after %llds",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kTransmitterWait).count()));
    for (const std::string& line : stationKeyer().forceRelease()) logText(line);
}

}  // namespace qav
