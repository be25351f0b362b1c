#include "station/ui/main_mode.h"

#include "common/ascii_case.h"
#include "common/format.h"
#include "common/trim_space.h"

namespace qav {

MainModeView mainModeView(const std::string& mode, const std::string& keying, bool txBusy) {
    MainModeView v;
    v.SendEnabled = mode != "MONITOR" && keying != "RECEIVE ONLY" && !txBusy;
    v.SendCaption = mode == "APRS" ? "SEND POSITION" : "SEND";
    if (mode == "MONITOR") v.PTTLabel = "PTT: RX ONLY";
    else if (!txBusy) v.PTTLabel = "PTT: IDLE";
    return v;
}

std::string gpsLabelText(const std::string& positionSource, const std::string& gpsStatus, bool fixValid) {
    if (positionSource == "MANUAL / FIXED") return "GPS: OFF";
    if (!gpsStatus.empty()) return gpsStatus;
    return fixValid ? "GPS: FIX" : "GPS: NO FIX";
}

std::string posLabelText(const std::optional<LatLon>& position) {
    if (!position) return "POS: --,--";
    return format("POS: %.5f,%.5f", position->Lat, position->Lon);
}

std::string captureCallText(std::string_view typed) {
    return asciiUpper(trimSpace(typed));
}

std::string capturePathText(std::string_view typed) {
    std::string out = captureCallText(typed);
    return out.empty() ? "DIRECT" : out;
}

}  // namespace qav
