#include "station/ui/monitor_text.h"

#include "common/format.h"
#include "common/visible_text.h"

namespace qav {

size_t monitorDropCount(std::u16string_view text, size_t incoming) {
    if (text.size() + incoming <= kMonitorMaxChars) return 0;
    if (incoming >= kMonitorKeepChars) return text.size();
    const size_t room = kMonitorKeepChars - incoming;
    if (text.size() <= room) return 0;
    const size_t need = text.size() - room;
    size_t end = text.find(u'\n', need - 1);
    return end == std::u16string_view::npos ? text.size() : end + 1;
}

std::u16string_view monitorTail(std::u16string_view text) {
    const size_t skip = monitorDropCount(text, 0);
    return skip < text.size() ? text.substr(skip) : text;
}

void MonitorLines::reset(std::u16string_view text) {
    lines_.clear();
    open_ = 0;
    size_ = 0;
    append(text);
}

size_t MonitorLines::trim(size_t incoming) {
    if (size_ + incoming <= kMonitorMaxChars) return 0;
    size_t drop = size_;
    if (incoming < kMonitorKeepChars) {
        const size_t room = kMonitorKeepChars - incoming;
        if (size_ <= room) return 0;
        const size_t need = size_ - room;
        size_t whole = 0, count = 0;
        while (count < lines_.size() && whole < need) whole += lines_[count++];
        if (whole >= need) {
            lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count));
            size_ -= whole;
            return whole;
        }
    }
    reset(std::u16string_view());
    return drop;
}

void MonitorLines::append(std::u16string_view text) {
    size_ += text.size();
    for (size_t end = text.find(u'\n'); end != std::u16string_view::npos; end = text.find(u'\n')) {
        lines_.push_back(open_ + end + 1);
        open_ = 0;
        text.remove_prefix(end + 1);
    }
    open_ += text.size();
}

RXUpdateView rxUpdateView(const RXUpdate& u) {
    RXUpdateView v;
    if (u.Status == "RX ERROR") v.RXLabel = "RX: ERROR";
    else if (u.Status == "RX RUNNING") v.RXLabel = "RX: RUNNING";
    else if (u.Status == "RX STOPPED") v.RXLabel = "RX: IDLE";
    v.CarrierLabel = u.Carrier ? "Carrier: YES" : "Carrier: --";
    if (!u.CRC.empty()) v.CRCLabel = "CRC: " + u.CRC;
    for (const std::string& line : u.Lines) v.Appends.push_back("RX: " + visibleText(line) + "\r\n");
    for (const std::string& text : u.Monitor) v.Appends.push_back(visibleText(text) + "\r\n");
    v.Appends.insert(v.Appends.end(), u.Texts.begin(), u.Texts.end());
    return v;
}

RXBatchView rxBatchView(const RXBatch& batch) {
    RXBatchView v;
    if (batch.Dropped > 0) {
        v.DroppedLine = format("%llu monitor %s dropped: the station was telling more than the window could show",
                               static_cast<unsigned long long>(batch.Dropped), batch.Dropped == 1 ? "line" : "lines");
        v.Append = v.DroppedLine + "\r\n";
    }
    for (const RXUpdate& u : batch.Updates) {
        RXUpdateView one = rxUpdateView(u);
        if (one.RXLabel) v.RXLabel = std::move(one.RXLabel);
        v.CarrierLabel = std::move(one.CarrierLabel);
        if (one.CRCLabel) v.CRCLabel = std::move(one.CRCLabel);
        for (const std::string& text : one.Appends) v.Append += text;
    }
    return v;
}

}  // namespace qav
