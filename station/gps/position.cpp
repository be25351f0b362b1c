#include "station/gps/position.h"

#include <cmath>

#include "common/format.h"
#include "common/parse_number.h"
#include "common/trim_space.h"

namespace qav {

namespace {

// "%02d%05.2f" or "%03d%05.2f" of an absolute value in degrees: whole
// degrees and minutes with two decimals. Minutes that would print as 60.00
// (44.999999 degrees) carry into the degrees instead.
std::string degreesMinutes(double absolute, int degreeDigits) {
    int degrees = static_cast<int>(std::trunc(absolute));
    std::string minutes = format("%05.2f", (absolute - degrees) * 60);
    if (minutes == "60.00") {
        ++degrees;
        minutes = "00.00";
    }
    return format("%0*d", degreeDigits, degrees) + minutes;
}

}  // namespace

std::optional<StationPosition> manualPosition(std::string_view lat, std::string_view lon) {
    Result<double> la = parseDecimal(trimSpace(lat));
    Result<double> lo = parseDecimal(trimSpace(lon));
    if (!la.ok() || !lo.ok()) return std::nullopt;
    if (la.Value < -90 || la.Value > 90 || lo.Value < -180 || lo.Value > 180) return std::nullopt;
    return StationPosition{true, la.Value, lo.Value};
}

StationPosition positionFrom(const Config& cfg, const GPSFix& fix) {
    const bool gps = cfg.PositionSource == "GPS";
    const bool backup = cfg.PositionSource == "GPS + MANUAL BACKUP";
    if ((gps || backup) && fix.Valid) return StationPosition{true, fix.Lat, fix.Lon};
    if (gps) return StationPosition{};
    return manualPosition(cfg.ManualLat, cfg.ManualLon).value_or(StationPosition{});
}

StationPosition currentPosition() { return positionFrom(currentConfig(), currentGPS()); }

std::string aprsPos(double lat, double lon) {
    return "!" + degreesMinutes(std::fabs(lat), 2) + (lat < 0 ? "S" : "N") + "/" +
           degreesMinutes(std::fabs(lon), 3) + (lon < 0 ? "W" : "E") + ">";
}

}  // namespace qav
