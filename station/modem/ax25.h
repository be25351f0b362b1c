#pragma once
// AX.25 callsign addresses, UI frames with their FCS, and the monitor line of
// a received frame. Pure functions, callable from any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/error.h"

namespace qav {

// The longest frame, FCS included, that the station's receivers look for.
// It leaves room beyond the longest frame the station itself sends (ten
// addresses, control, PID, a TX MESSAGE at its limit in UTF-8 and the FCS),
// so every frame it puts on the air is heard by a station like itself.
inline constexpr size_t kLongestFrameBytes = 2048;

struct ParsedAddr {
    std::string Call;  // upper case, 1-6 of A-Z 0-9
    int SSID = 0;      // 0-15
};

struct DecodedAddress {
    std::string Call;
    int SSID = 0;
    bool Last = false;
};

// Validates and normalises a typed CALL or CALL-N.
// Errors: "invalid SSID", "callsign must be 1-6 characters", "invalid callsign".
Result<ParsedAddr> parseAddr(std::string_view text);

// The 7-byte address field; the callsign must already be valid.
std::array<uint8_t, 7> encAddr(std::string_view call, int ssid, bool last);

// Upper-cased and trimmed; "DIRECT" as the whole path means no path ("").
std::string normalizedPath(std::string_view path);

// A UI frame (control 0x03, PID 0xF0) with its FCS, low byte first.
// Errors wrap parseAddr's: "source: %v", "destination: %v", "path %q: %v".
Result<Bytes> makeAX25(std::string_view source, std::string_view destination, std::string_view path,
                       std::string_view information);

// Reads the first 7 bytes as an address field; fewer than 7 give {"", 0, false}.
DecodedAddress decodeAddress(ByteView bytes);

// Whether the callsign bytes of an address field are what a station can
// type: 1-6 upper-case letters or digits, padded with spaces at the end
// only, no extension bit among them. decodeAddress drops every space, so it
// alone would read "N0 CAL" as "N0CAL".
bool typedCallsign(ByteView field);

// The monitor line "%s>%s%s: %s" of a valid UI frame (FCS included), or
// nothing when the frame is refused.
std::optional<std::string> parseAX25(ByteView frame);

// CRC-16/X-25 over all the bytes, already complemented.
uint16_t crcX25(ByteView bytes);

// body followed by its CRC-16/X-25, low byte first.
Bytes withFCS(ByteView body);

// "CALL" when the SSID is 0, else "CALL-N".
std::string formatAddr(std::string_view call, int ssid);

}  // namespace qav
