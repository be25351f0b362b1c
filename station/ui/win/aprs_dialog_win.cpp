#include "station/ui/win/aprs_dialog_win.h"

#include <iterator>
#include <string>

#include "common/box_style.h"
#include "station/config/choices.h"
#include "station/config/config.h"
#include "station/station.h"
#include "station/ui/aprs_setup.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/setup_dialog_win.h"

namespace qav {

namespace {

class AprsDialog final : public SetupDialog {
public:
    AprsDialog() : SetupDialog(kAprsTitle, kAprsWidth, kAprsHeight) {}

private:
    void fill(HWND d) override;
    void command(int id, int notification) override;
};

AprsDialog aprsSetup;

void AprsDialog::fill(HWND d) {
    const Config cfg = station().config().current();
    label("POSITION", 15, 20, 95, 20, d);
    keep(kIdPositionSource, pickList({std::begin(kPositionSourceNames), std::end(kPositionSourceNames)},
                                     cfg.PositionSource, 142, 16, 220, 160, d, kIdPositionSource));
    label("MANUAL LAT", 15, 58, 100, 20, d);
    keep(kIdManualLat, edit(cfg.ManualLat, kStyleEdit, 142, 54, 108, 23, d, kIdManualLat));
    label("LON", 262, 58, 35, 20, d);
    keep(kIdManualLon, edit(cfg.ManualLon, kStyleEdit, 298, 54, 108, 23, d, kIdManualLon));
    label("GRID", 420, 58, 38, 20, d);
    label("------", 463, 58, 80, 20, d);
    label("GPS COM PORT", 15, 96, 110, 20, d);
    keep(kIdGPSCOM, edit(cfg.GPSCOM, kStyleUpperEdit, 142, 92, 90, 23, d, kIdGPSCOM));
    label("BAUD", 244, 96, 45, 20, d);
    keep(kIdGPSBaud,
         pickList({"4800", "9600", "38400"}, std::to_string(cfg.GPSBaud), 292, 92, 105, 130, d, kIdGPSBaud));
    keep(kIdUseGPSAsManual, button("USE GPS AS MANUAL", 408, 90, 150, 27, d, kIdUseGPSAsManual));
    label("BEACON MODE", 15, 138, 105, 20, d);
    keep(kIdBeaconMode, pickList({std::begin(kBeaconModeNames), std::end(kBeaconModeNames)}, cfg.BeaconMode, 142,
                                 134, 150, 140, d, kIdBeaconMode));
    label("FIXED", 308, 138, 45, 20, d);
    keep(kIdFixedInterval, pickList({"1 min", "2 min", "3 min", "5 min", "10 min", "15 min", "30 min"},
                                    cfg.FixedInterval, 360, 134, 100, 140, d, kIdFixedInterval));
    label("APRS COMMENT", 15, 180, 105, 20, d);
    keep(kIdAprsComment, edit(cfg.APRSComment, kStyleEdit, 142, 176, 318, 23, d, kIdAprsComment));
    label("Adaptive: ~15 min stopped, 5 min slow, 3 min road, 2 min highway;", 15, 218, 530, 20, d);
    label("a significant turn may trigger earlier, never faster than 60 sec.", 15, 239, 530, 20, d);
    keep(kIdAprsSave, button("SAVE / CLOSE", 408, 273, 150, 31, d, kIdAprsSave));
}

// SAVE / CLOSE.
void aprsSaveClose(Station& station) {
    if (Error err = aprsCapture(station)) {
        msgBox("QAV APRS", err.message(), kBoxWarning);
        return;
    }
    if (Error err = station.config().save()) {
        msgBox("QAV", err.message(), kBoxError);
        return;
    }
    station.startGPS();
    aprsSetup.close();
}

void AprsDialog::command(int id, int) {
    if (id == kIdUseGPSAsManual) useGPSAsManual(station());
    else if (id == kIdAprsSave) aprsSaveClose(station());
}

}  // namespace

HWND aprsDialog() { return aprsSetup.window(); }

HWND aprsControl(int id) { return aprsSetup.control(id); }

void openAprsSetup(Station& station) { aprsSetup.open(station); }

Error aprsCapture(Station& station) {
    if (aprsSetup.window() == nullptr) return Error();
    AprsFields f;
    f.PositionSource = comboText(aprsControl(kIdPositionSource));
    f.ManualLat = getText(aprsControl(kIdManualLat));
    f.ManualLon = getText(aprsControl(kIdManualLon));
    f.GPSCOM = getText(aprsControl(kIdGPSCOM));
    f.GPSBaud = comboText(aprsControl(kIdGPSBaud));
    f.BeaconMode = comboText(aprsControl(kIdBeaconMode));
    f.FixedInterval = comboText(aprsControl(kIdFixedInterval));
    f.APRSComment = getText(aprsControl(kIdAprsComment));
    if (Error err = checkAprsFields(f)) return err;
    station.config().update([&](Config& c) { applyAprsFields(c, f); });
    return Error();
}

void useGPSAsManual(Station& station) {
    const GPSFix fix = station.currentGPS();
    if (!fix.Valid) {
        msgBox("QAV GPS", "No current GPS fix is available.", kBoxWarning);
        return;
    }
    const ManualText t = manualTextFromFix(fix);
    setText(aprsControl(kIdManualLat), t.Lat);
    setText(aprsControl(kIdManualLon), t.Lon);
}

}  // namespace qav
