#pragma once
// The frame an operator transmission sends, by the main window's mode: the
// typed message in PACKET mode, the position report and comment in APRS
// mode; MONITOR mode and receive-only keying refuse.

#include <functional>
#include <optional>
#include <string>

#include "station/modem/ax25.h"
#include "station/tx/transmit_sequence.h"

namespace qav {

// The TX MESSAGE box admits this many characters (UTF-16 units). Each is at
// most three bytes of UTF-8, and the station's own receivers must hear the
// longest frame such a message makes.
inline constexpr size_t kTxMessageLimit = 512;
static_assert(10 * 7 + 2 + 3 * kTxMessageLimit + 2 <= kLongestFrameBytes);

// The position report of the station's current position ("!" position,
// symbol table, symbol), or nothing when no position is available.
using PositionReport = std::function<std::optional<std::string>()>;

// `buildCurrentFrame`'s rule, on the configuration as captured from the
// window and the TX MESSAGE text as typed. The snapshot comes back with
// every result. A path of more than eight repeaters, which a hand-edited
// file may hold, is refused: "path %q: more than 8 repeaters"; so is a
// frame longer than kLongestFrameBytes, which a long APRS comment makes.
ComposedFrame composeFrame(const Config& cfg, const std::string& message, const PositionReport& position);

}  // namespace qav
