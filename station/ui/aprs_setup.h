#pragma once
// The APRS / GPS Setup dialog's portable side: which fields it holds, how
// they are checked, and how they become configuration values.

#include <string>

#include "common/error.h"
#include "station/config/config.h"
#include "station/gps/gps_fix.h"

namespace qav {

constexpr const char* kManualCoordinatesError =
    "Manual coordinates must be decimal latitude -90..90 and longitude -180..180";

// The dialog's fields as read from its controls.
struct AprsFields {
    std::string PositionSource;
    std::string ManualLat;  // as typed
    std::string ManualLon;
    std::string GPSCOM;
    std::string GPSBaud;
    std::string BeaconMode;
    std::string FixedInterval;
    std::string APRSComment;
};

// Both coordinates empty (no manual position), or a position that
// manualPosition takes: plain decimal numbers ("-33.8568"; no exponent, no
// "nan" or "inf") within -90 ... 90 and -180 ... 180, blanks around them
// allowed.
Error checkAprsFields(const AprsFields& fields);

// Stores the fields into cfg: the coordinates trimmed, the port normalised,
// the baud as a decimal integer (0 when it does not read), the comment as
// typed.
void applyAprsFields(Config& cfg, const AprsFields& fields);

// USE GPS AS MANUAL: the fix's coordinates as the manual fields show them
// ("%.6f"). Expects a valid fix.
struct ManualText {
    std::string Lat, Lon;
};
ManualText manualTextFromFix(const GPSFix& fix);

}  // namespace qav
