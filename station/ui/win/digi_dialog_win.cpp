#include "station/ui/win/digi_dialog_win.h"

#include <map>
#include <optional>
#include <string>

#include "common/box_style.h"
#include "station/config/choices.h"
#include "station/config/config.h"
#include "station/rx/rx_update.h"
#include "station/ui/digi_setup.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/window_handler_win.h"

namespace qav {

namespace {

// Window thread only.
HWND dialog = nullptr;
std::optional<std::map<int, HWND>> lookup;

HWND keep(int id, HWND h) {
    (*lookup)[id] = h;
    return h;
}

void createControls(HWND d, const Config& cfg) {
    label("DIGIPEATER MODE", 15, 22, 120, 20, d);
    HWND mode = keep(kIdDigiMode, combo(kStylePickList, 145, 18, 250, 150, d, kIdDigiMode));
    for (const char* item : kDigiModeNames) comboAdd(mode, item);
    comboSelectText(mode, cfg.DigiMode);
    label("DIGI CALL", 15, 64, 120, 20, d);
    HWND call = keep(kIdDigiCall, edit(digiCallShown(cfg), kStyleUpperEdit, 145, 60, 125, 23, d, kIdDigiCall));
    sendMsg(call, EM_SETLIMITTEXT, 9, 0);
    label("MAX WIDE HOPS", 292, 64, 105, 20, d);
    HWND hops = keep(kIdDigiMaxHops, combo(kStylePickList, 405, 60, 80, 100, d, kIdDigiMaxHops));
    for (const char* item : kDigiHopChoices) comboAdd(hops, item);
    comboSelectText(hops, std::to_string(cfg.DigiMaxHops));
    label("DUPLICATE HOLDOFF", 15, 106, 125, 20, d);
    HWND hold = keep(kIdDigiHoldOff, combo(kStylePickList, 145, 102, 125, 100, d, kIdDigiHoldOff));
    for (const char* item : kDigiHoldOffChoices) comboAdd(hold, item);
    comboSelectText(hold, digiHoldOffText(cfg));
    label("Fill-In repeats only the first unused WIDE1-1 hop.", 15, 147, 555, 20, d);
    label("New-N supports WIDE1-1 and WIDE2-1/WIDE2-2 with trace callsign insertion.", 15, 169, 570, 20, d);
    label("Only CRC-valid AX.25 UI frames are repeated; duplicate packets are suppressed.", 15, 191, 570, 20, d);
    label("Field-proven modem/audio/PTT timing is unchanged. Digipeating requires live RX.", 15, 213, 570, 20, d);
    keep(kIdDigiSave, button("SAVE / CLOSE", 430, 245, 145, 31, d, kIdDigiSave));
}

// Closes without reading anything.
void destroyDigi() {
    if (dialog == nullptr) return;
    DestroyWindow(dialog);
    dialog = nullptr;
    lookup.reset();
}

void digiSaveClose() {
    if (Error err = digiCapture()) {
        msgBox("QAV Digipeater", err.message(), kBoxWarning);
        return;
    }
    if (Error err = saveConfig()) {
        msgBox("QAV", err.message(), kBoxError);
        return;
    }
    destroyDigi();
}

class DigiDialogHandler final : public WindowHandler {
public:
    std::optional<LRESULT> handle(HWND window, UINT message, WPARAM wParam, LPARAM) override {
        switch (message) {
            case WM_COMMAND:
                if (LOWORD(wParam) == kIdDigiSave) digiSaveClose();
                return 0;
            case WM_CLOSE:
                destroyDigi();
                return 0;
            case WM_DESTROY:
                // Destroyed with its owner, say.
                if (window == dialog) {
                    dialog = nullptr;
                    lookup.reset();
                }
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }
};

DigiDialogHandler digiHandler;

}  // namespace

HWND digiDialog() { return dialog; }

HWND digiControl(int id) {
    if (!lookup) return nullptr;
    auto it = lookup->find(id);
    return it == lookup->end() ? nullptr : it->second;
}

void openDigiSetup() {
    if (dialog != nullptr) {
        SetForegroundWindow(dialog);
        return;
    }
    captureMain();
    HWND d = createTop(kDigiTitle, kDigiWidth, kDigiHeight, mainWindow(), digiHandler);
    if (d == nullptr) return;
    dialog = d;
    lookup.emplace();
    createControls(d, currentConfig());
    ShowWindow(d, SW_SHOW);
    UpdateWindow(d);
}

Error digiCapture() {
    if (dialog == nullptr) return Error();
    DigiFields f;
    f.Mode = comboText(digiControl(kIdDigiMode));
    f.Call = getText(digiControl(kIdDigiCall));
    f.MaxHops = comboText(digiControl(kIdDigiMaxHops));
    f.HoldOff = comboText(digiControl(kIdDigiHoldOff));
    Result<DigiSettings> s = checkDigiFields(f, [] {
        captureMain();
        return currentConfig().MyCall;
    });
    if (!s.ok()) return s.Err;
    updateConfig([&](Config& c) { applyDigiSettings(c, s.Value); });
    RXUpdate report;
    report.Monitor.push_back(digiStateLine(s.Value));
    postRX(std::move(report));
    return Error();
}

}  // namespace qav
