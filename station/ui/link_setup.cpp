#include "station/ui/link_setup.h"

#include "common/parse_number.h"
#include "common/trim_space.h"
#include "station/link/client_allow.h"

namespace qav {

namespace {

std::string portShown(int64_t port) { return port == 0 ? std::string() : std::to_string(port); }

Result<int64_t> checkPort(const char* name, const std::string& text) {
    Result<int64_t> port = parseInteger(trimSpace(text));
    if (!port.ok() || port.Value < 1 || port.Value > 65535)
        return Error::fail(std::string(name) + " port must be a whole number 1 to 65535");
    return port.Value;
}

}  // namespace

LinkFields linkFieldsOf(const Config& cfg) {
    LinkFields f;
    f.KissOn = cfg.KissPort != 0;
    f.KissPort = portShown(cfg.KissPort);
    f.AgwOn = cfg.AgwPort != 0;
    f.AgwPort = portShown(cfg.AgwPort);
    f.Network = cfg.ServerNetwork;
    f.Allowed = cfg.ServerAllow;
    return f;
}

std::string offeredPort(const std::string& shown, int64_t conventional) {
    return trimSpace(shown).empty() ? std::to_string(conventional) : shown;
}

Result<LinkConfig> checkLinkFields(const LinkFields& f) {
    LinkConfig link;
    if (f.KissOn) {
        Result<int64_t> port = checkPort("KISS", f.KissPort);
        if (!port.ok()) return port.Err;
        link.KissPort = port.Value;
    }
    if (f.AgwOn) {
        Result<int64_t> port = checkPort("AGW", f.AgwPort);
        if (!port.ok()) return port.Err;
        link.AgwPort = port.Value;
    }
    if (link.KissPort != 0 && link.KissPort == link.AgwPort) return Error::fail("KISS and AGW ports must differ");
    link.ServerNetwork = f.Network;
    const ParsedAllowList allowed = parseAllowList(f.Allowed);
    if (!allowed.Invalid.empty()) return Error::fail("Allowed addresses: " + allowed.Invalid.front());
    link.ServerAllow = std::string(trimSpace(f.Allowed));
    return link;
}

void applyLinkConfig(Config& cfg, const LinkConfig& link) { static_cast<LinkConfig&>(cfg) = link; }

std::string linkNowText(const LinkStatus& status) {
    const std::string text = linkStatusText(status);
    return "NOW: " + (text.empty() ? std::string("both servers off") : text);
}

}  // namespace qav
