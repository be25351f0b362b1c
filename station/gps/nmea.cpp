/*
 * Turns raw bytes from a GPS receiver into position fixes. The assembler gathers bytes into lines,
 * keeping an unfinished line between calls, and the parser checks a line's checksum, splits it at
 * the commas and passes GGA and RMC sentences to their own readers. There are two kinds of
 * failure: a sentence that reports no position is accepted with an invalid fix and so replaces the
 * stored one, while a damaged or unknown sentence is not accepted and leaves the stored fix to
 * age.
 */
#include "station/gps/nmea.h"

#include <algorithm>
#include <vector>

#include "common/ascii_case.h"
#include "common/format.h"
#include "common/parse_number.h"
#include "common/trim_space.h"

namespace qav {

namespace {

// True for empty text, so callers that need at least one digit check for that themselves.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Empty fields are kept, since the sentence readers go by position: "a,,b" gives three fields. The
// views point into the caller's text and are valid only as long as it is.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        size_t comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        text.remove_prefix(comma + 1);
    }
}

// A number field of RMC: empty or unreadable gives 0.
double numberOrZero(std::string_view field) {
    Result<double> r = parseDecimal(field);
    return r.ok() ? r.Value : 0;
}

// A speed below zero or a course outside the compass is a receiver's (or a
// line's) fault, not motion: taken as none, as an empty field is, so that
// the beacon's turn check never compares against it.
double speedOrZero(std::string_view field) {
    const double knots = numberOrZero(field);
    return knots >= 0 ? knots : 0;
}

double courseOrZero(std::string_view field) {
    const double degrees = numberOrZero(field);
    // Both ends count as compass courses, so 360 stays 360 and is not turned into 0.
    return degrees >= 0 && degrees <= 360 ? degrees : 0;
}

NMEASentence noFix(SteadyTime now, WallTime wallNow) {
    NMEASentence s;
    s.Accepted = true;
    s.Fix.At = wallNow;
    s.Fix.Seen = now;
    return s;
}

NMEASentence fixAt(double lat, double lon, SteadyTime now, WallTime wallNow) {
    NMEASentence s = noFix(now, wallNow);
    s.Fix.Valid = true;
    s.Fix.Lat = lat;
    s.Fix.Lon = lon;
    return s;
}

NMEASentence parseGGA(const std::vector<std::string_view>& f, SteadyTime now, WallTime wallNow) {
    // Needs at least seven fields, which parseNMEA has checked. This test comes before the
    // coordinates because a receiver without a fix may leave them empty, and the sentence would
    // then be dropped instead of reporting the loss.
    if (f[6] == "0") return noFix(now, wallNow);
    Result<double> lat = nmeaCoord(f[2], f[3], kMaxLatitude);
    Result<double> lon = nmeaCoord(f[4], f[5], kMaxLongitude);
    if (!lat.ok() || !lon.ok()) return NMEASentence{};
    NMEASentence s = fixAt(lat.Value, lon.Value, now, wallNow);
    s.KeepsMotion = true;
    return s;
}

NMEASentence parseRMC(const std::vector<std::string_view>& f, SteadyTime now, WallTime wallNow) {
    // Speed and course are fields 7 and 8, so fewer than nine fields cannot be read. Such a short
    // sentence counts as no fix, not as damage.
    if (f.size() < 9 || f[2] != "A") return noFix(now, wallNow);
    Result<double> lat = nmeaCoord(f[3], f[4], kMaxLatitude);
    Result<double> lon = nmeaCoord(f[5], f[6], kMaxLongitude);
    if (!lat.ok() || !lon.ok()) return NMEASentence{};
    NMEASentence s = fixAt(lat.Value, lon.Value, now, wallNow);
    s.Fix.SpeedKnots = speedOrZero(f[7]);
    s.Fix.Course = courseOrZero(f[8]);
    return s;
}

}  // namespace

bool nmeaChecksumOK(std::string_view sentence) {
    std::string_view s = trimSpace(sentence);
    if (s.empty() || s.front() != '$') return false;
    size_t star = s.find('*');
    // A sentence without a checksum passes; once there is a star, two hex digits must follow it.
    if (star == std::string_view::npos) return true;
    if (s.size() < star + 3) return false;
    const int high = hexDigit(s[star + 1]);
    const int low = hexDigit(s[star + 2]);
    if (high < 0 || low < 0) return false;
    unsigned sum = 0;
    // The sum is the exclusive or of the characters between the dollar sign and the star, without
    // either. Digits "6A" stand for 6 * 16 + 10 = 106.
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
    return sum == static_cast<unsigned>(high * 16 + low);
}

Result<double> nmeaCoord(std::string_view value, std::string_view hemisphere, double maxDegrees) {
    // A sign, an exponent or a stray character is a damaged field, not a
    // position; whole minutes without a fraction are still one.
    const size_t point = value.find('.');
    const std::string_view whole = value.substr(0, point);
    const bool fractionOK =
        point == std::string_view::npos || (point + 1 < value.size() && allDigits(value.substr(point + 1)));
    if (whole.empty() || !allDigits(whole) || !fractionOK)
        return Error::fail(format("%s is not a coordinate", quote(value).c_str()));
    // The two digits before the point are the minutes, the rest the degrees;
    // split as text, so that no rounding moves a digit across.
    const size_t minutesAt = whole.size() > 2 ? whole.size() - 2 : 0;
    Result<double> degrees = minutesAt > 0 ? parseDecimal(whole.substr(0, minutesAt)) : Result<double>(0.0);
    Result<double> minutes = parseDecimal(value.substr(minutesAt));
    // Sixty minutes or more would be another degree, so "4860.0" is refused, not carried over.
    if (!degrees.ok() || !minutes.ok() || minutes.Value >= 60)
        return Error::fail(format("%s is not a coordinate", quote(value).c_str()));
    const double result = degrees.Value + minutes.Value / 60;
    // The limit itself is allowed: "9000.0" is exactly 90 degrees.
    if (result > maxDegrees)
        return Error::fail(format("%s lies beyond %.0f degrees", quote(value).c_str(), maxDegrees));
    return hemisphere == "S" || hemisphere == "W" ? -result : result;
}

NMEASentence parseNMEA(std::string_view sentence, SteadyTime now, WallTime wallNow) {
    std::string_view s = trimSpace(sentence);
    if (!nmeaChecksumOK(s)) return NMEASentence{};
    // The checksum is cut off first, or it would stick to the last field.
    const std::vector<std::string_view> fields = splitFields(s.substr(0, s.find('*')));
    if (fields.size() < 7) return NMEASentence{};
    const std::string kind = asciiUpper(fields[0]);
    if (kind == "$GPGGA" || kind == "$GNGGA") return parseGGA(fields, now, wallNow);
    if (kind == "$GPRMC" || kind == "$GNRMC") return parseRMC(fields, now, wallNow);
    return NMEASentence{};
}

void NMEALineAssembler::feed(const char* bytes, size_t count,
                             const std::function<void(std::string_view line)>& onLine) {
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            // The line is moved out and the member cleared before the callback, as a moved-from
            // string has no guaranteed content. The view handed over is valid only during the
            // call. Empty lines are passed on too; the parser rejects them.
            const std::string line = std::move(line_);
            line_.clear();
            if (!overlong_) onLine(trimSpace(line));
            overlong_ = false;
        } else if (c == '\r' || overlong_) {
            continue;
        } else if (line_.size() < kNMEAMaxLine) {
            line_.push_back(c);
        } else {
            // One character too many discards the whole line, and the flag skips the rest up to
            // the next line feed, so the tail is not taken for a sentence of its own.
            line_.clear();
            overlong_ = true;
        }
    }
}

}  // namespace qav
