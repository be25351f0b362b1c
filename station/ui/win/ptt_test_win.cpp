// The PTT TEST button: the test is a request to the station's transmitter,
// which runs it on the receive engine, serial ports, rigctld, log and
// message boxes. What can be said at once is said by the window thread.

#include "common/box_style.h"
#include "station/config/config.h"
#include "station/station.h"
#include "station/tx/ptt_check.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/radio_dialog_win.h"

namespace qav {

void pttTest(Station& station) {
    // Nor is the dialog captured: the close saves the configuration.
    if (station.closing()) return;
    radioCapture(station);
    const Config cfg = station.config().current();
    if (std::optional<std::string> refusal = pttTestRefusal(cfg)) {
        msgBox(kPTTTestCaption, *refusal, kBoxInformation);
        return;
    }
    if (station.ownTransmitPending()) {
        msgBox(kPTTTestCaption, kPTTTestBusyText, kBoxInformation);
        return;
    }
    // Refused only when closing has begun meanwhile, which says nothing.
    (void)station.requestPTTTest(cfg);
}

}  // namespace qav
