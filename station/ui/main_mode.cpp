#include "station/ui/main_mode.h"

#include "common/ascii_case.h"
#include "common/format.h"
#include "common/trim_space.h"
#include "station/config/choices.h"

namespace qav {

MainModeView mainModeView(const std::string& mode, const std::string& keying, bool ownBusy, bool txBusy) {
    MainModeView v;
    const ModeKind kind = modeOf(mode);
    v.SendEnabled = kind != ModeKind::Monitor && keyingOf(keying) != KeyingKind::ReceiveOnly && !ownBusy;
    v.SendCaption = kind == ModeKind::APRS ? "SEND POSITION" : "SEND";
    if (kind == ModeKind::Monitor) v.PTTLabel = "PTT: RX ONLY";
    else if (!txBusy) v.PTTLabel = "PTT: IDLE";
    return v;
}

std::string gpsLabelText(const std::string& positionSource, const std::string& gpsStatus, bool fixValid) {
    if (positionSourceOf(positionSource) == PositionSourceKind::Manual) return "GPS: OFF";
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
