#include "station/ui/aprs_setup.h"

#include <string_view>

#include "common/format.h"
#include "common/parse_number.h"
#include "common/trim_space.h"
#include "station/gps/position.h"
#include "station/serial/com_port_name.h"

namespace qav {

Error checkAprsFields(const AprsFields& f) {
    const std::string_view lat = trimSpace(f.ManualLat);
    const std::string_view lon = trimSpace(f.ManualLon);
    if (lat.empty() && lon.empty()) return Error();
    if (!manualPosition(lat, lon)) return Error::fail(kManualCoordinatesError);
    return Error();
}

void applyAprsFields(Config& cfg, const AprsFields& f) {
    Result<int64_t> baud = parseInteger(f.GPSBaud);
    cfg.PositionSource = f.PositionSource;
    cfg.ManualLat = std::string(trimSpace(f.ManualLat));
    cfg.ManualLon = std::string(trimSpace(f.ManualLon));
    cfg.GPSCOM = normalizeCOM(f.GPSCOM);
    cfg.GPSBaud = baud.ok() ? baud.Value : 0;
    cfg.BeaconMode = f.BeaconMode;
    cfg.FixedInterval = f.FixedInterval;
    cfg.APRSComment = f.APRSComment;
}

ManualText manualTextFromFix(const GPSFix& fix) {
    return ManualText{format("%.6f", fix.Lat), format("%.6f", fix.Lon)};
}

}  // namespace qav
