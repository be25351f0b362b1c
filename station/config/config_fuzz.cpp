// The configuration reader on any file text, and what the station makes of
// the record it gives: saving and reading again settles at once (a second
// round changes nothing), every line written is one key, the manual
// coordinates and the beacon interval are read within their bounds, and an
// operator frame composed from the record is one the station's receivers
// take back.
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "station/config/config.h"
#include "station/gps/beacon.h"
#include "station/gps/position.h"
#include "station/modem/ax25.h"
#include "station/tx/operator_frame.h"

using namespace qav;
using qav::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Config read = parseConfigText(text);

    const std::string saved = formatConfigText(read);
    const Config again = parseConfigText(saved);
    check(formatConfigText(again) == saved, "a saved configuration reads back as another");
    check(parseConfigText(formatConfigText(again)) == again, "a second save changes the configuration");

    size_t lines = 0;
    for (size_t at = 0; at < saved.size();) {
        const size_t end = saved.find("\r\n", at);
        check(end != std::string::npos, "a saved line without CR LF");
        const std::string_view line(saved.data() + at, end - at);
        check(line.find('\n') == std::string_view::npos && line.find('\r') == std::string_view::npos,
              "a line break inside a saved value");
        check(lines == 0 || line.find('=') != std::string_view::npos, "a saved line without a key");
        ++lines;
        at = end + 2;
    }
    check(lines >= 29 && lines <= 32, "a saved file with lines other than its keys");

    if (std::optional<StationPosition> p = manualPosition(read.ManualLat, read.ManualLon)) {
        check(p->Lat >= -90 && p->Lat <= 90 && p->Lon >= -180 && p->Lon <= 180, "manual coordinates out of bounds");
        check(aprsPos(p->Lat, p->Lon).ok(), "manual coordinates with no position report");
    }
    const std::chrono::minutes interval = intervalDuration(read.FixedInterval);
    check(interval.count() > 0, "a beacon interval of no time");

    Config cfg = read;
    cfg.Keying = "VOX";
    for (const char* mode : {"PACKET", "APRS"}) {
        cfg.Mode = mode;
        const ComposedFrame composed =
            composeFrame(cfg, "hi", [] { return std::optional<std::string>("!4903.50N/07201.75W>"); });
        if (composed.Err) continue;
        check(parseAX25(composed.Frame).has_value(), "an operator frame the station's receivers refuse");
        check(composed.Frame.size() <= kLongestFrameBytes, "an operator frame longer than the receivers hear");
    }
    return 0;
}
