#pragma once
// The APRS / GPS Setup dialog: position source, manual coordinates, GPS
// port and speed, beacon mode and interval, and the comment; SAVE / CLOSE
// stores them and restarts the GPS reader.

#include <windows.h>

#include "common/error.h"

namespace qav {

class Station;

constexpr const char* kAprsTitle = "QAV By Q0ZZZ - APRS / GPS Setup";
constexpr int kAprsWidth = 575;
constexpr int kAprsHeight = 370;

enum AprsId : int {
    kIdPositionSource = 4001,
    kIdManualLat = 4002,
    kIdManualLon = 4003,
    kIdGPSCOM = 4004,
    kIdGPSBaud = 4005,
    kIdUseGPSAsManual = 4006,
    kIdBeaconMode = 4007,
    kIdFixedInterval = 4008,
    kIdAprsComment = 4009,
    kIdAprsSave = 4010,
};

void openAprsSetup(Station& station);
// Null while the dialog is closed.
HWND aprsDialog();
HWND aprsControl(int id);

// Checks the fields and, when they pass, stores them in the configuration
// (not the file); nothing while the dialog is closed.
Error aprsCapture(Station& station);
// Fills the manual coordinates from the current GPS fix, or says there is
// none.
void useGPSAsManual(Station& station);

}  // namespace qav
