#pragma once
// Which position the station reports, from its position source, the manual
// coordinates and the GPS fix, and that position as an APRS report.

#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "station/config/config.h"
#include "station/gps/gps_fix.h"
#include "station/station_events.h"

namespace qav {

struct StationPosition {
    bool Available = false;
    double Lat = 0, Lon = 0;  // meaningless unless Available
};

// "GPS": the fix when valid, else none. "GPS + MANUAL BACKUP": the fix when
// valid, else the manual coordinates. Any other source: the manual
// coordinates. fix must already have its age applied (currentGPS does).
StationPosition positionFrom(const Config& cfg, const GPSFix& fix);

// Manual coordinates as the APRS / GPS dialog takes them and the
// configuration holds them: blanks around each are ignored, each must be a
// plain decimal number (an optional sign, digits with an optional fraction;
// no exponent, "nan" or "inf"), latitude within -90 ... 90 and longitude
// within -180 ... 180, bounds included.
std::optional<StationPosition> manualPosition(std::string_view lat, std::string_view lon);

// The position report without time stamp, primary table, car symbol:
// "!DDMM.mmN/DDDMM.mmE>". A latitude outside -90 ... 90 or a longitude
// outside -180 ... 180 (not-a-number included) has no report: "no position
// report: the latitude lies outside -90..90".
Result<std::string> aprsPos(double lat, double lon);

// The report of a position, or nothing when it is not available or aprsPos
// refuses it (the refusal is logged): the operator is then told that there
// is no valid position.
std::optional<std::string> positionReport(const StationPosition& position, StationEvents& events);

}  // namespace qav
