#pragma once
// The Client Interfaces Setup dialog's rules, apart from its window: what
// the fields show for a configuration, the port offered when a server is
// turned on, the checks of SAVE and the line telling what listens now.

#include <cstdint>
#include <string>

#include "common/error.h"
#include "station/config/config.h"
#include "station/link/link_status.h"

namespace qav {

// The ports other programs look for first.
constexpr int64_t kKissConventionalPort = 8001;
constexpr int64_t kAgwConventionalPort = 8000;

// The dialog's checks and texts as read from its controls.
struct LinkFields {
    bool KissOn = false;
    std::string KissPort;
    bool AgwOn = false;
    std::string AgwPort;
    bool Network = false;
    std::string Allowed;  // server_allow: addresses and prefixes, comma-separated
};

// A server that is off shows an empty port.
LinkFields linkFieldsOf(const Config& cfg);

// The port edit's text once its server is turned on: what it shows, or the
// conventional port when it shows nothing.
std::string offeredPort(const std::string& shown, int64_t conventional);

// SAVE's checks, in order: each port of a server that is on is a whole
// number 1 to 65535, the two differ, and every entry of the allowed
// addresses is an IPv4 address or prefix ("Allowed addresses: <why>"). A
// server that is off gets port 0 whatever its edit holds.
Result<LinkConfig> checkLinkFields(const LinkFields& fields);

void applyLinkConfig(Config& cfg, const LinkConfig& link);

// The dialog's line on what listens now.
std::string linkNowText(const LinkStatus& status);

// The question asked before other computers may connect.
constexpr const char* kNetworkQuestion =
    "Allow other computers to connect?\n\n"
    "Clients are not authenticated: any program on any computer that can reach this one will be able to "
    "connect, key the transmitter and send any frame under any callsign. You answer for what goes on the "
    "air under yours.\n\n"
    "Allow this only on a trusted network, and name the computers allowed in ONLY FROM.";

}  // namespace qav
