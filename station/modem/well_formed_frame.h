#pragma once
// The stricter acceptance of the streaming demodulator: beyond the FCS and
// the layout that parseAX25 checks, every address must be one a station
// can type (1-6 letters or digits, padded with spaces at the end only), and
// a frame carries at most 8 repeaters, as AX.25 allows. Noise that slips
// past the FCS almost never looks like that.

#include <optional>
#include <string>

#include "common/bytes.h"

namespace qav {

// The monitor line of a frame (FCS included) that passes; nothing otherwise.
std::optional<std::string> wellFormedFrameLine(ByteView frame);

}  // namespace qav
