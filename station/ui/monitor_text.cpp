#include "station/ui/monitor_text.h"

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

}  // namespace qav
