#pragma once
// What the packet monitor and the receive status labels show: the texts of
// the receive updates the window takes at once, and how much old text the
// monitor drops so that it keeps taking new lines for as long as the
// station runs.

#include <cstddef>
#include <deque>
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

// Of a text longer than the monitor holds, the newest whole lines that fit
// in kMonitorKeepChars (the rest would be trimmed away at once); any other
// text, and one whose last line alone is too long, whole. Always a suffix
// of text.
std::u16string_view monitorTail(std::u16string_view text);

// The lengths of the lines the monitor holds, kept beside it so that
// trimming takes no copy of its text: from them alone, the units
// monitorDropCount gives on the text.
class MonitorLines {
public:
    // The monitor's text is now text (its first text, a cleared monitor).
    void reset(std::u16string_view text);
    // Before incoming more units are appended: forgets the lines that
    // monitorDropCount drops from the text held, and answers their units.
    size_t trim(size_t incoming);
    void append(std::u16string_view text);
    size_t size() const { return size_; }

private:
    std::deque<size_t> lines_;  // oldest first, each up to and including its '\n'
    size_t open_ = 0;           // the units after the last '\n'
    size_t size_ = 0;
};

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

// Everything the window took at once, shown as its updates one after the
// other would be: each label as the last update that sets it leaves it
// (none set for an empty batch), and the monitor's texts as one append,
// after a line that says how many texts the queue dropped, when it did.
struct RXBatchView {
    std::optional<std::string> RXLabel;
    std::optional<std::string> CarrierLabel;
    std::optional<std::string> CRCLabel;
    std::string Append;
    // The line about the dropped texts without its line end, for the log
    // as well; empty when none was dropped.
    std::string DroppedLine;
};

RXBatchView rxBatchView(const RXBatch& batch);

}  // namespace qav
