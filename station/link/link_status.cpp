#include "station/link/link_status.h"

#include "common/format.h"

namespace qav {

namespace {

std::string clientsText(size_t n) {
    if (n == 0) return "no clients";
    if (n == 1) return "1 client";
    return format("%llu clients", static_cast<unsigned long long>(n));
}

std::string serverText(const char* name, const LinkServerState& s) {
    if (s.Listening) return format("%s on port %u (%s)", name, unsigned{s.Port}, clientsText(s.Clients).c_str());
    std::string text = format("%s port %u not listening", name, unsigned{s.Port});
    if (!s.Problem.empty()) text += ": " + s.Problem;
    return text;
}

}  // namespace

std::string linkStatusText(const LinkStatus& status) {
    std::string text;
    bool listening = false;
    for (const auto& [name, server] : {std::pair<const char*, const LinkServerState&>{"KISS", status.Kiss},
                                       std::pair<const char*, const LinkServerState&>{"AGW", status.Agw}}) {
        if (server.Port == 0) continue;
        if (!text.empty()) text += ", ";
        text += serverText(name, server);
        listening = listening || server.Listening;
    }
    // Who may connect only matters to a server that is there to connect to.
    if (listening) text += status.Network ? " - other computers allowed" : " - this computer only";
    return text;
}

std::string linkNoteText(const LinkStatus& status) {
    const std::string text = linkStatusText(status);
    if (text.empty()) return kLinkNoteOff;
    return "KISS/TNC: " + text;
}

}  // namespace qav
