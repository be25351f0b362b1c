#include "station/ui/win/radio_dialog_win.h"

#include <map>
#include <optional>
#include <string>

#include "common/box_style.h"
#include "common/format.h"
#include "station/audio/wave_devices.h"
#include "station/config/config.h"
#include "station/rx/rx_engine.h"
#include "station/ui/radio_setup.h"
#include "station/ui/win/controls_win.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/window_handler_win.h"

namespace qav {

namespace {

// Window thread only.
HWND dialog = nullptr;
std::optional<std::map<int, HWND>> lookup;

constexpr int kExternalGroup[] = {kKeyExtCOMLabel, kIdExtCOM,         kKeyLineLabel,
                                  kIdExtLine,      kKeyPolarityLabel, kIdPolarity};
constexpr int kHamlibGroup[] = {kKeyRadioLabel, kIdRadio, kKeyCatCOMLabel, kIdRigCOM, kKeyBaudLabel, kIdRigBaud,
                                kKeyHamlibNote};

HWND keep(int key, HWND h) {
    (*lookup)[key] = h;
    return h;
}

void createControls(HWND d, const Config& cfg) {
    label("AUDIO INPUT", 15, 19, 90, 20, d);
    HWND input = keep(kIdAudioInput, combo(kStylePickList, 110, 15, 575, 220, d, kIdAudioInput));
    for (const AudioDevice& dev : inputDevices()) comboAdd(input, dev.Name);
    comboSelectText(input, cfg.AudioInput);

    label("AUDIO OUTPUT", 15, 57, 90, 20, d);
    HWND output = keep(kIdAudioOutput, combo(kStylePickList, 110, 53, 575, 220, d, kIdAudioOutput));
    for (const AudioDevice& dev : outputDevices()) comboAdd(output, dev.Name);
    comboSelectText(output, cfg.AudioOutput);

    label("RX THRESHOLD", 15, 95, 95, 20, d);
    keep(kIdThreshold, edit(std::to_string(cfg.RXThreshold), kStyleEdit, 110, 91, 85, 23, d, kIdThreshold));
    keep(kIdStartRX, button("START RX", 210, 89, 95, 27, d, kIdStartRX));
    keep(kIdStopRX, button("STOP RX", 313, 89, 95, 27, d, kIdStopRX));

    label("TX KEYING", 15, 137, 90, 20, d);
    HWND keying = keep(kIdKeying, combo(kStylePickList, 110, 133, 235, 180, d, kIdKeying));
    for (const char* item : {"VOX", "EXTERNAL INTERFACE", "HAMLIB PTT", "RECEIVE ONLY"}) comboAdd(keying, item);
    comboSelectText(keying, cfg.Keying);
    keep(kIdPTTTest, button("PTT TEST", 365, 131, 105, 27, d, kIdPTTTest));

    keep(kKeyExtCOMLabel, label("External COM", 15, 179, 90, 20, d));
    keep(kIdExtCOM, edit(cfg.ExtCOM, kStyleUpperEdit, 110, 175, 85, 23, d, kIdExtCOM));
    keep(kKeyLineLabel, label("Line", 210, 179, 35, 20, d));
    HWND line = keep(kIdExtLine, combo(kStylePickList, 250, 175, 120, 160, d, kIdExtLine));
    for (const char* item : {"RTS", "DTR", "RTS+DTR"}) comboAdd(line, item);
    comboSelectText(line, cfg.ExtLine);
    keep(kKeyPolarityLabel, label("Polarity", 390, 179, 55, 20, d));
    HWND polarity = keep(kIdPolarity, combo(kStylePickList, 450, 175, 150, 120, d, kIdPolarity));
    for (const char* item : {"NORMAL", "INVERTED"}) comboAdd(polarity, item);
    comboSelectText(polarity, cfg.ExtInvert ? "INVERTED" : "NORMAL");

    keep(kKeyRadioLabel, label("Radio", 15, 221, 90, 20, d));
    HWND radio = keep(kIdRadio, combo(kStylePickList, 110, 217, 290, 260, d, kIdRadio));
    for (const RadioModel& model : radioModels()) comboAdd(radio, model.Name);
    std::optional<size_t> row = radioRowForModel(cfg.RigModel);
    sendMsg(radio, CB_SETCURSEL, row ? static_cast<WPARAM>(*row) : static_cast<WPARAM>(-1), 0);
    keep(kKeyCatCOMLabel, label("CAT COM", 415, 221, 60, 20, d));
    keep(kIdRigCOM, edit(cfg.RigCOM, kStyleUpperEdit, 478, 217, 70, 23, d, kIdRigCOM));
    keep(kKeyBaudLabel, label("Baud", 560, 221, 35, 20, d));
    HWND baud = keep(kIdRigBaud, combo(kStylePickList, 600, 217, 85, 160, d, kIdRigBaud));
    for (const char* item : {"0", "4800", "9600", "19200", "38400", "57600", "115200"}) comboAdd(baud, item);
    comboSelectText(baud, std::to_string(cfg.RigBaud));

    keep(kKeyHamlibNote,
         label("Hamlib is PTT-only. X6100 recommended CAT baud: 0 (backend default).", 15, 265, 655, 20, d));
    keep(kKeyKissNote,
         label("KISS/TNC: reserved for future development; not active in v1.0 BETA.", 15, 293, 655, 20, d));
    keep(kIdRadioSave, button("SAVE / CLOSE", 540, 327, 145, 31, d, kIdRadioSave));
}

// Closes without reading anything.
void destroyRadio() {
    if (dialog == nullptr) return;
    DestroyWindow(dialog);
    dialog = nullptr;
    lookup.reset();
}

// Forgets the dialog once Windows destroys it (with its owner, say).
void radioDestroyed(HWND window) {
    if (window != dialog) return;
    dialog = nullptr;
    lookup.reset();
}

// A selection change in the Radio combo box.
void radioModelChanged() {
    const int row = static_cast<int>(sendMsg(radioControl(kIdRadio), CB_GETCURSEL, 0, 0));
    if (radioRowWantsDefaultBaud(row)) comboSelectText(radioControl(kIdRigBaud), "0");
}

// SAVE / CLOSE.
void radioSaveClose() {
    radioCapture();
    if (Error err = saveConfig()) {
        msgBox("QAV", err.message(), kBoxError);
        return;
    }
    destroyRadio();
}

void radioCommand(int id, int notification) {
    switch (id) {
        case kIdStartRX:
            radioStartRX();
            break;
        case kIdStopRX:
            radioStopRX();
            break;
        case kIdKeying:
            if (notification == CBN_SELCHANGE) updateRadioVisibility();
            break;
        case kIdRadio:
            if (notification == CBN_SELCHANGE) radioModelChanged();
            break;
        case kIdPTTTest:
            pttTest();
            break;
        case kIdRadioSave:
            radioSaveClose();
            break;
        default:
            break;
    }
}

// The dialog's messages; the worker threads' notices go to the main window.
class RadioDialogHandler final : public WindowHandler {
public:
    std::optional<LRESULT> handle(HWND window, UINT message, WPARAM wParam, LPARAM) override {
        switch (message) {
            case WM_COMMAND:
                radioCommand(LOWORD(wParam), HIWORD(wParam));
                return 0;
            case WM_CLOSE:
                destroyRadio();
                return 0;
            case WM_DESTROY:
                radioDestroyed(window);
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }
};

RadioDialogHandler radioHandler;

}  // namespace

HWND radioDialog() { return dialog; }

HWND radioControl(int key) {
    if (!lookup) return nullptr;
    auto it = lookup->find(key);
    return it == lookup->end() ? nullptr : it->second;
}

void openRadioSetup() {
    if (dialog != nullptr) {
        SetForegroundWindow(dialog);
        return;
    }
    HWND d = createTop(kRadioTitle, kRadioWidth, kRadioHeight, mainWindow(), radioHandler);
    if (d == nullptr) return;
    dialog = d;
    lookup.emplace();
    createControls(d, currentConfig());
    updateRadioVisibility();
    updateRXControls(rxEngine().IsRunning());
    ShowWindow(d, SW_SHOW);
    UpdateWindow(d);
}

void updateRadioVisibility() {
    const std::string keying = comboText(radioControl(kIdKeying));
    const int external = keying == "EXTERNAL INTERFACE" ? SW_SHOW : SW_HIDE;
    const int hamlib = keying == "HAMLIB PTT" ? SW_SHOW : SW_HIDE;
    for (int key : kExternalGroup)
        if (HWND h = radioControl(key)) ShowWindow(h, external);
    for (int key : kHamlibGroup)
        if (HWND h = radioControl(key)) ShowWindow(h, hamlib);
}

void updateRXControls(bool running) {
    setText(mainControl(kRXStatusLabel), running ? "RX: RUNNING" : "RX: IDLE");
    if (dialog == nullptr) return;
    if (HWND start = radioControl(kIdStartRX)) EnableWindow(start, running ? FALSE : TRUE);
    if (HWND stop = radioControl(kIdStopRX)) EnableWindow(stop, running ? TRUE : FALSE);
}

void radioCapture() {
    if (dialog == nullptr) return;
    RadioFields f;
    f.AudioInput = comboText(radioControl(kIdAudioInput));
    f.AudioOutput = comboText(radioControl(kIdAudioOutput));
    f.Threshold = getText(radioControl(kIdThreshold));
    f.Keying = comboText(radioControl(kIdKeying));
    f.ExtCOM = getText(radioControl(kIdExtCOM));
    f.ExtLine = comboText(radioControl(kIdExtLine));
    f.Polarity = comboText(radioControl(kIdPolarity));
    HWND radio = radioControl(kIdRadio);
    f.RadioRow = radio == nullptr ? -1 : static_cast<int>(sendMsg(radio, CB_GETCURSEL, 0, 0));
    f.RigCOM = getText(radioControl(kIdRigCOM));
    f.RigBaud = comboText(radioControl(kIdRigBaud));
    updateConfig([&](Config& c) { applyRadioFields(c, f); });
    updateMainMode();
}

void radioStopRX() {
    const bool wasRunning = rxEngine().IsRunning();
    rxEngine().Stop();
    updateRXControls(false);
    if (wasRunning) appendMonitor("RX stopped by operator\r\n");
}

void radioStartRX() {
    radioCapture();
    const Config cfg = currentConfig();
    if (rxEngine().IsRunning()) radioStopRX();
    const AudioDevice device = findDevice(inputDevices(), cfg.AudioInput);
    appendMonitor(format("Starting RX: %s threshold=%lld\r\n", device.Name.c_str(),
                         static_cast<long long>(cfg.RXThreshold)));
    if (Error err = rxEngine().Start(device.ID, device.Name, cfg.RXThreshold)) {
        updateRXControls(false);
        appendMonitor("RX START FAILED: " + err.message() + "\r\n");
        msgBox("QAV RX", err.message(), kBoxError);
        return;
    }
    updateRXControls(true);
    appendMonitor("RX RUNNING - live Bell-202 capture active\r\n");
}

}  // namespace qav
