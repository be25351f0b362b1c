#include "station/gps/position.h"

#include <cmath>

#include "common/format.h"
#include "common/parse_number.h"
#include "common/trim_space.h"
#include "station/config/choices.h"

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

// Degrees typed by hand, blanks around them allowed, within -limit ... limit.
std::optional<double> manualDegrees(std::string_view text, double limit) {
    text = trimSpace(text);
    if (!isPlainDecimal(text)) return std::nullopt;
    Result<double> value = parseDecimal(text);
    if (!value.ok() || value.Value < -limit || value.Value > limit) return std::nullopt;
    return value.Value;
}

}  // namespace

std::optional<StationPosition> manualPosition(std::string_view lat, std::string_view lon) {
    const std::optional<double> la = manualDegrees(lat, kMaxLatitude);
    const std::optional<double> lo = manualDegrees(lon, kMaxLongitude);
    if (!la || !lo) return std::nullopt;
    return StationPosition{true, *la, *lo};
}

StationPosition positionFrom(const Config& cfg, const GPSFix& fix) {
    const PositionSourceKind source = positionSourceOf(cfg.PositionSource);
    const bool gps = source == PositionSourceKind::GPS;
    const bool backup = source == PositionSourceKind::GPSWithManualBackup;
    if ((gps || backup) && fix.Valid) return StationPosition{true, fix.Lat, fix.Lon};
    if (gps) return StationPosition{};
    return manualPosition(cfg.ManualLat, cfg.ManualLon).value_or(StationPosition{});
}

Result<std::string> aprsPos(double lat, double lon) {
    // Asked the other way round so that not-a-number is refused as well.
    if (!(std::fabs(lat) <= kMaxLatitude)) return Error::fail("no position report: the latitude lies outside -90..90");
    if (!(std::fabs(lon) <= kMaxLongitude))
        return Error::fail("no position report: the longitude lies outside -180..180");
    return "!" + degreesMinutes(std::fabs(lat), 2) + (lat < 0 ? "S" : "N") + "/" +
           degreesMinutes(std::fabs(lon), 3) + (lon < 0 ? "W" : "E") + ">";
}

std::optional<std::string> positionReport(const StationPosition& position, StationEvents& events) {
    if (!position.Available) return std::nullopt;
    Result<std::string> report = aprsPos(position.Lat, position.Lon);
    if (!report.ok()) {
        events.log(report.Err.message());
        return std::nullopt;
    }
    return report.Value;
}

}  // namespace qav
