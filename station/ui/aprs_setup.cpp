#include "station/ui/aprs_setup.h"

#include <string_view>

#include "common/format.h"
#include "common/parse_number.h"
#include "common/trim_space.h"
#include "station/serial/com_port_name.h"

namespace qav {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, then digits with an optional fraction: "48", "-33.8568",
// "+.5", "7.". What a floating-point reader takes beyond that ("1e2",
// "nan", "inf", hexadecimal) is no coordinate an operator types.
bool isPlainDecimal(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    size_t digits = 0;
    bool point = false;
    for (char c : text) {
        if (isDigit(c)) ++digits;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    return digits > 0;
}

bool inRange(std::string_view text, double limit) {
    if (!isPlainDecimal(text)) return false;
    Result<double> value = parseDecimal(text);
    return value.ok() && value.Value >= -limit && value.Value <= limit;
}

}  // namespace

Error checkAprsFields(const AprsFields& f) {
    const std::string_view lat = trimSpace(f.ManualLat);
    const std::string_view lon = trimSpace(f.ManualLon);
    if (lat.empty() && lon.empty()) return Error();
    if (!inRange(lat, 90) || !inRange(lon, 180)) return Error::fail(kManualCoordinatesError);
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
