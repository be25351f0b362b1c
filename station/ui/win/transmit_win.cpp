#include "station/ui/win/transmit_win.h"

#include "station/config/config.h"
#include "station/gps/position.h"
#include "station/station.h"
#include "station/tx/operator_frame.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"

namespace qav {

namespace {

// `buildCurrentFrame`, on the window thread, so that no worker reads a
// control.
ComposedFrame buildCurrentFrame(Station& station) {
    captureMain(station);
    const Config cfg = station.config().current();
    return composeFrame(cfg, getText(mainControl(kTxMessageEdit)),
                        [&station] { return positionReport(station.currentPosition(), station.events()); });
}

}  // namespace

void startTransmit(Station& station, bool automatic) {
    if (station.ownTransmitPending() || station.closing()) return;
    // A refusal here means another request got in first or closing began:
    // SEND does nothing then, as when the transmitter is taken.
    (void)station.requestOperatorTransmit(automatic, buildCurrentFrame(station));
    updateMainMode(station);
}

}  // namespace qav
