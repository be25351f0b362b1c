// The GPS reader's parsing on any bytes from the serial port, in chunks:
// the lines do not depend on the chunks and stay within their bound, and
// a sentence that is accepted with a valid fix gives coordinates within
// their bounds, finite motion, and a position report. Each line is tried as
// it came and with its checksum made right, so the fuzzer reaches the
// fields behind it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "station/gps/gps_fix.h"
#include "station/gps/nmea.h"
#include "station/gps/position.h"

using namespace qav;
using qav::fuzz::check;

namespace {

std::string withGoodChecksum(std::string_view line) {
    std::string s(line);
    const size_t star = s.find('*');
    if (s.empty() || s[0] != '$' || star == std::string::npos) return s;
    uint8_t sum = 0;
    for (size_t i = 1; i < star; ++i) sum ^= static_cast<uint8_t>(s[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return s.substr(0, star + 1) + hex;
}

void sentence(std::string_view line) {
    const SteadyTime now(std::chrono::hours(2));
    const WallTime wallNow(std::chrono::hours(24 * 365 * 56));
    const NMEASentence s = parseNMEA(line, now, wallNow);
    if (!s.Accepted) return;
    check(s.Fix.At == wallNow && s.Fix.Seen == now, "an accepted fix not stamped");
    if (!s.Fix.Valid) return;
    const GPSFix& f = s.Fix;
    check(std::isfinite(f.Lat) && std::isfinite(f.Lon) && std::fabs(f.Lat) <= kMaxLatitude &&
              std::fabs(f.Lon) <= kMaxLongitude,
          "a fix outside the earth");
    check(std::isfinite(f.SpeedKnots) && std::isfinite(f.Course), "a fix with motion that is not a number");
    check(aprsPos(f.Lat, f.Lon).ok(), "a valid fix with no position report");
    GPSState state;
    state.accept(f, s.KeepsMotion);
    check(state.current(now).Valid && state.status().empty(), "an accepted fix not current");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Chunks chunks(data, size);
    const ByteView all = chunks.all();

    std::vector<std::string> whole;
    NMEALineAssembler().feed(reinterpret_cast<const char*>(all.data), all.size,
                             [&](std::string_view line) { whole.emplace_back(line); });

    std::vector<std::string> chunked;
    NMEALineAssembler assembler;
    ByteView chunk;
    while (chunks.next(chunk)) {
        assembler.feed(reinterpret_cast<const char*>(chunk.data), chunk.size,
                       [&](std::string_view line) { chunked.emplace_back(line); });
    }
    check(whole == chunked, "the lines depend on the chunks");

    for (const std::string& line : whole) {
        check(line.size() <= kNMEAMaxLine, "a line longer than the bound");
        check(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
              "a line break inside a line");
        sentence(line);
        const std::string fixed = withGoodChecksum(line);
        check(nmeaChecksumOK(fixed) || fixed.empty() || fixed[0] != '$' || fixed.find('*') == std::string::npos ||
                  fixed.find('*') + 3 != fixed.size(),
              "a sentence with its checksum made right fails it");
        sentence(fixed);
    }
    return 0;
}
