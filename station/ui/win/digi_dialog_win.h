#pragma once
// The APRS Digipeater Setup dialog: mode, digipeater callsign, maximum WIDE
// hops and duplicate hold-off, stored by SAVE / CLOSE.

#include <windows.h>

#include "common/error.h"

namespace qav {

class Station;

constexpr const char* kDigiTitle = "QAV - APRS Digipeater Setup";
constexpr int kDigiWidth = 610;
constexpr int kDigiHeight = 330;

enum DigiId : int {
    kIdDigiMode = 5001,
    kIdDigiCall = 5002,
    kIdDigiMaxHops = 5003,
    kIdDigiHoldOff = 5004,
    kIdDigiSave = 5005,
};

void openDigiSetup(Station& station);
// Null while the dialog is closed.
HWND digiDialog();
HWND digiControl(int id);

// Checks the fields and, when they pass, stores them and reports the new
// state in the packet monitor; nothing while the dialog is closed.
Error digiCapture(Station& station);

}  // namespace qav
