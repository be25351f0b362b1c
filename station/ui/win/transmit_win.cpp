#include "station/ui/win/transmit_win.h"

#include "station/config/config.h"
#include "station/gps/position.h"
#include "station/station.h"
#include "station/tx/operator_frame.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"

namespace qav {

namespace {

// `buildCurrentFrame`, on the transmission thread: the window's reads are
// requests its thread serves.
ComposedFrame buildCurrentFrame(Station& station) {
    captureMain(station);
    const Config cfg = station.config().current();
    return composeFrame(cfg, getText(mainControl(kTxMessageEdit)),
                        [&station] { return positionReport(station.currentPosition(), station.log().writer()); });
}

TransmitHooks operatorHooks(Station& station) {
    TransmitHooks h = station.transmitHooks();
    h.Box = [](const std::string& caption, const std::string& text, unsigned style) { msgBox(caption, text, style); };
    h.AppendMonitor = appendMonitor;
    return h;
}

}  // namespace

void startTransmit(Station& station, bool automatic) {
    TransmitterClaim claim = station.transmitter().take();
    if (!claim.held()) return;
    updateMainMode(station);
    station.workers().start([&station, automatic, claim = std::move(claim)]() mutable {
        runOperatorTransmit(
            automatic, std::move(claim), [&station] { return buildCurrentFrame(station); }, operatorHooks(station));
    });
}

}  // namespace qav
