#pragma once
// NMEA 0183 sentences from a GPS receiver: the checksum, coordinates, the
// GGA and RMC sentences of GPS and multi-constellation receivers, and the
// assembly of the byte stream into lines.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/error.h"
#include "station/gps/gps_fix.h"

namespace qav {

// A sentence begins with "$"; without "*" it passes unchecked, with "*" the
// two hexadecimal digits after it must equal the exclusive-or of the bytes
// between "$" and "*".
bool nmeaChecksumOK(std::string_view sentence);

// ddmm.mmmm / dddmm.mmmm in decimal degrees, negative for the hemisphere
// "S" or "W" exactly. The value is plain digits, with at most one decimal
// point that has digits on both sides; the last two digits before the point
// are the minutes, which must be below 60, and the degrees they give must
// be at most maxDegrees (kMaxLatitude or kMaxLongitude).
Result<double> nmeaCoord(std::string_view value, std::string_view hemisphere, double maxDegrees);

struct NMEASentence {
    bool Accepted = false;
    GPSFix Fix;
    // GGA carries no motion: speed and course are those of the fix stored
    // when this one is stored (GPSState::accept).
    bool KeepsMotion = false;
};

// One sentence ($GPGGA, $GNGGA, $GPRMC, $GNRMC; the first field in any
// letter case), stamped now / wallNow when accepted. A sentence that reports
// no fix is accepted with a fix that is not valid.
NMEASentence parseNMEA(std::string_view sentence, SteadyTime now, WallTime wallNow);

// The longest line kept; a longer one is thrown away whole.
constexpr size_t kNMEAMaxLine = 1024;

// Bytes from the port into lines: LF ends a line and CR is dropped. A line
// that grows past kNMEAMaxLine is discarded whole, up to its LF, so that
// its tail is never read as a sentence of its own.
class NMEALineAssembler {
public:
    // Calls onLine with each completed line, white space trimmed.
    void feed(const char* bytes, size_t count, const std::function<void(std::string_view line)>& onLine);

private:
    std::string line_;
    bool overlong_ = false;  // dropping bytes until the next LF
};

}  // namespace qav
