#pragma once
// Which position the station reports, from its position source, the manual
// coordinates and the GPS fix, and that position as an APRS report.

#include <optional>
#include <string>
#include <string_view>

#include "station/config/config.h"
#include "station/gps/gps_fix.h"

namespace qav {

struct StationPosition {
    bool Available = false;
    double Lat = 0, Lon = 0;  // meaningless unless Available
};

// "GPS": the fix when valid, else none. "GPS + MANUAL BACKUP": the fix when
// valid, else the manual coordinates. Any other source: the manual
// coordinates. fix must already have its age applied (currentGPS does).
StationPosition positionFrom(const Config& cfg, const GPSFix& fix);

// The station's configuration and fix; any thread.
StationPosition currentPosition();

// Manual coordinates as the configuration holds them: blanks around each
// are ignored, each must read as a finite decimal number, latitude within
// -90 ... 90 and longitude within -180 ... 180, bounds included.
std::optional<StationPosition> manualPosition(std::string_view lat, std::string_view lon);

// The position report without time stamp, primary table, car symbol:
// "!DDMM.mmN/DDDMM.mmE>". Expects a position within the ranges above.
std::string aprsPos(double lat, double lon);

}  // namespace qav
