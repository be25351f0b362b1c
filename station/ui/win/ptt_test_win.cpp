// The PTT TEST button: the test sequence on the station's receive engine,
// serial ports, rigctld, log and message boxes.

#include "station/config/config.h"
#include "station/station.h"
#include "station/tx/ptt_check.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/radio_dialog_win.h"

namespace qav {

void pttTest(Station& station) {
    // Nor is the dialog captured: the close saves the configuration.
    if (station.transmitter().closing()) return;
    radioCapture(station);
    const Config cfg = station.config().current();
    station.workers().start([&station, cfg] {
        PTTTestHooks h = station.pttTestHooks();
        h.Box = [](const std::string& caption, const std::string& text, unsigned style) {
            msgBox(caption, text, style);
        };
        runPTTTest(cfg, h);
    });
}

}  // namespace qav
