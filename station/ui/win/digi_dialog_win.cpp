#include "station/ui/win/digi_dialog_win.h"

#include <iterator>
#include <string>

#include "common/box_style.h"
#include "station/config/choices.h"
#include "station/config/config.h"
#include "station/station.h"
#include "station/ui/digi_setup.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/setup_dialog_win.h"

namespace qav {

namespace {

class DigiDialog final : public SetupDialog {
public:
    DigiDialog() : SetupDialog(kDigiTitle, kDigiWidth, kDigiHeight) {}

private:
    void fill(HWND d) override;
    void command(int id, int notification) override;
};

DigiDialog digiSetup;

void DigiDialog::fill(HWND d) {
    const Config cfg = station().config().current();
    label("DIGIPEATER MODE", 15, 22, 120, 20, d);
    keep(kIdDigiMode, pickList({std::begin(kDigiModeNames), std::end(kDigiModeNames)}, cfg.DigiMode, 145, 18, 250,
                               150, d, kIdDigiMode));
    label("DIGI CALL", 15, 64, 120, 20, d);
    HWND call = keep(kIdDigiCall, edit(digiCallShown(cfg), kStyleUpperEdit, 145, 60, 125, 23, d, kIdDigiCall));
    sendMsg(call, EM_SETLIMITTEXT, 9, 0);
    label("MAX WIDE HOPS", 292, 64, 105, 20, d);
    keep(kIdDigiMaxHops, pickList({std::begin(kDigiHopChoices), std::end(kDigiHopChoices)},
                                  std::to_string(cfg.DigiMaxHops), 405, 60, 80, 100, d, kIdDigiMaxHops));
    label("DUPLICATE HOLDOFF", 15, 106, 125, 20, d);
    keep(kIdDigiHoldOff, pickList({std::begin(kDigiHoldOffChoices), std::end(kDigiHoldOffChoices)},
                                  digiHoldOffText(cfg), 145, 102, 125, 100, d, kIdDigiHoldOff));
    label("Fill-In repeats only the first unused WIDE1-1 hop.", 15, 147, 555, 20, d);
    label("New-N supports WIDE1-1 and WIDE2-1/WIDE2-2 with trace callsign insertion.", 15, 169, 570, 20, d);
    label("Only CRC-valid AX.25 UI frames are repeated; duplicate packets are suppressed.", 15, 191, 570, 20, d);
    label("Field-proven modem/audio/PTT timing is unchanged. Digipeating requires live RX.", 15, 213, 570, 20, d);
    keep(kIdDigiSave, button("SAVE / CLOSE", 430, 245, 145, 31, d, kIdDigiSave));
}

// SAVE / CLOSE.
void digiSaveClose(Station& station) {
    if (Error err = digiCapture(station)) {
        msgBox("QAV Digipeater", err.message(), kBoxWarning);
        return;
    }
    if (Error err = station.config().save()) {
        msgBox("QAV", err.message(), kBoxError);
        return;
    }
    digiSetup.close();
}

void DigiDialog::command(int id, int) {
    if (id == kIdDigiSave) digiSaveClose(station());
}

}  // namespace

HWND digiDialog() { return digiSetup.window(); }

HWND digiControl(int id) { return digiSetup.control(id); }

void openDigiSetup(Station& station) {
    // The digipeater call falls back to the main window's call as it stands,
    // so that is read as the dialog opens, not when it is only raised.
    if (digiSetup.window() == nullptr) captureMain(station);
    digiSetup.open(station);
}

Error digiCapture(Station& station) {
    if (digiSetup.window() == nullptr) return Error();
    DigiFields f;
    f.Mode = comboText(digiControl(kIdDigiMode));
    f.Call = getText(digiControl(kIdDigiCall));
    f.MaxHops = comboText(digiControl(kIdDigiMaxHops));
    f.HoldOff = comboText(digiControl(kIdDigiHoldOff));
    Result<DigiSettings> s = checkDigiFields(f, [&station] {
        captureMain(station);
        return station.config().current().MyCall;
    });
    if (!s.ok()) return s.Err;
    station.config().update([&](Config& c) { applyDigiSettings(c, s.Value); });
    station.postMonitorLine(digiStateLine(s.Value));
    return Error();
}

}  // namespace qav
