#pragma once
// What the packet monitor and the receive status labels show: the texts of
// one receive update, and how much old text the monitor drops so that it
// keeps taking new lines for as long as the station runs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station/rx/rx_update.h"

namespace qav {

// Past this many UTF-16 units the monitor drops its oldest whole lines,
// down to kMonitorKeepChars, so that trimming happens once per 64 Ki of new
// text rather than on every line.
constexpr size_t kMonitorMaxChars = 256 * 1024;
constexpr size_t kMonitorKeepChars = 192 * 1024;

// How many units to remove from the front of text before incoming more are
// appended: 0 while they fit, else up to and including a line end, or the
// whole text when no line end leaves enough room.
size_t monitorDropCount(std::u16string_view text, size_t incoming);

// One receive update as the window shows it, in this order: the RX label
// (when the status names one), the Carrier label, the CRC label (when the
// update has a CRC text), then the texts appended to the monitor. Received
// bytes are made visible, never dropped.
struct RXUpdateView {
    std::optional<std::string> RXLabel;
    std::string CarrierLabel;
    std::optional<std::string> CRCLabel;
    std::vector<std::string> Appends;
};

RXUpdateView rxUpdateView(const RXUpdate& update);

}  // namespace qav
