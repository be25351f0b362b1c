#pragma once
// What the MODE selection and the keying make of SEND and the PTT label,
// and how the main window's typed fields are cleaned up on capture.

#include <optional>
#include <string>
#include <string_view>

namespace qav {

struct MainModeView {
    bool SendEnabled = false;
    std::string SendCaption;
    // Absent during a transmission: the label then shows what the
    // transmitting side last published.
    std::optional<std::string> PTTLabel;
};

// ownBusy: SEND, a beacon or the PTT test waits for the transmitter or has
// it; txBusy: any transmission has it.
MainModeView mainModeView(const std::string& mode, const std::string& keying, bool ownBusy, bool txBusy);

// The GPS label: "GPS: OFF" for a manual position, else the GPS reader's
// status text when it has one, else whether it has a valid fix.
std::string gpsLabelText(const std::string& positionSource, const std::string& gpsStatus, bool fixValid);

struct LatLon {
    double Lat = 0;
    double Lon = 0;
};
// The POS label, "POS: --,--" without a position.
std::string posLabelText(const std::optional<LatLon>& position);

// MY CALL and DEST: blanks around the text removed, letters upper-cased.
std::string captureCallText(std::string_view typed);
// PATH: the same, and "DIRECT" when nothing is left.
std::string capturePathText(std::string_view typed);

}  // namespace qav
