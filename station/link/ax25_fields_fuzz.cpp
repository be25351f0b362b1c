// The AX.25 readers on any bytes, and the frame maker on any text. The input
// is taken three ways: as a frame without FCS (splitAX25 and the monitor
// message of the packet-engine interface), as the same frame with a good
// FCS (the demodulators' acceptance, parseAX25), and as lines of text
// (source, destination, path, information) for parseAddr and makeAX25.
// The readers must agree with one another, and whatever makeAX25 makes must
// be a frame the station's own receivers take back.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "station/link/agw.h"
#include "station/link/ax25_fields.h"
#include "station/modem/ax25.h"
#include "station/modem/well_formed_frame.h"

using namespace qav;
using qav::fuzz::check;

namespace {

bool typedCall(const std::string& call) {
    if (call.empty() || call.size() > 6) return false;
    for (char c : call) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

void checkAddress(const FrameAddress& a) {
    check(typedCall(a.Call), "splitAX25 took an address that is not a callsign");
    check(a.SSID >= 0 && a.SSID <= 15, "SSID outside 0-15");
}

void frameReaders(ByteView frame) {
    Result<AX25Fields> fields = splitAX25(frame);
    if (fields.ok()) {
        const AX25Fields& f = fields.Value;
        checkAddress(f.Destination);
        checkAddress(f.Source);
        check(f.Via.size() <= 8, "more than eight repeaters");
        for (const FrameAddress& a : f.Via) checkAddress(a);
        check(f.PID.has_value() == carriesPID(f.Type), "a PID where the frame type has none, or none where it has");
        check(f.Info.data >= frame.data && f.Info.data + f.Info.size == frame.data + frame.size,
              "information outside the frame");
    }
    std::tm at{};
    at.tm_hour = 13;
    std::optional<AgwMessage> monitor = agwMonitorMessage(frame, false, 0, at);
    check(monitor.has_value() == fields.ok(), "the monitor message and splitAX25 disagree");

    const Bytes withFcs = withFCS(frame);
    const std::optional<std::string> line = parseAX25(withFcs);
    const std::optional<std::string> wellFormed = wellFormedFrameLine(withFcs);
    const std::optional<std::string> other = otherFrameLine(withFcs);
    check(!(wellFormed && other), "a frame both the monitor's and another's");
    if (wellFormed) check(line && *line == *wellFormed, "a well-formed frame parseAX25 reads otherwise");
    // What either demodulator hands to a client must be a frame the client
    // interfaces can describe and take back.
    if (wellFormed || other) check(fields.ok(), "a received frame that splitAX25 refuses");

    if (frame.size > 0) {
        Bytes bad = withFcs;
        bad[0] ^= 0x02;
        check(!parseAX25(bad) && !wellFormedFrameLine(bad) && !otherFrameLine(bad), "a bad FCS accepted");
    }
}

void textReaders(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (parts.size() < 3) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) break;
        parts.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    parts.push_back(text.substr(start));
    for (std::string_view p : parts) {
        Result<ParsedAddr> a = parseAddr(p);
        if (!a.ok()) continue;
        check(typedCall(a.Value.Call) && a.Value.SSID >= 0 && a.Value.SSID <= 15, "parseAddr took a bad address");
        const std::array<uint8_t, 7> field = encAddr(a.Value.Call, a.Value.SSID, true);
        const DecodedAddress back = decodeAddress(ByteView(field.data(), field.size()));
        check(back.Call == a.Value.Call && back.SSID == a.Value.SSID && back.Last, "an address does not survive encAddr");
        Result<ParsedAddr> again = parseAddr(formatAddr(a.Value.Call, a.Value.SSID));
        check(again.ok() && again.Value.Call == a.Value.Call && again.Value.SSID == a.Value.SSID,
              "formatAddr gives what parseAddr reads otherwise");
    }
    if (parts.size() < 4) return;
    Result<Bytes> made = makeAX25(parts[0], parts[1], parts[2], parts[3]);
    if (!made.ok()) return;
    // makeAX25 also makes the frames of more repeaters that tests need as
    // heard frames; what the station sends is held to eight by its callers
    // (composeFrame, the AGW unproto send).
    size_t last = 0;
    while ((made.Value[7 * last + 6] & 0x01) == 0) ++last;
    if (last - 1 > 8) return;
    const std::optional<std::string> line = parseAX25(made.Value);
    check(line.has_value(), "makeAX25 made a frame parseAX25 refuses");
    check(wellFormedFrameLine(made.Value).has_value(), "makeAX25 made a frame the streaming demodulator refuses");
    check(splitAX25(ByteView(made.Value.data(), made.Value.size() - 2)).ok(), "makeAX25 made a frame splitAX25 refuses");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    frameReaders(ByteView(data, size));
    check(!parseAX25(ByteView(data, size)) || crcX25(ByteView(data, size - 2)) ==
                                                   static_cast<uint16_t>(data[size - 2] | data[size - 1] << 8),
          "parseAX25 took a frame whose FCS is wrong");
    textReaders(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
