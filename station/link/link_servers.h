#pragma once
// The station's client interfaces: a KISS server and an AGW packet-engine
// server, each on the port the configuration gives (0 = off), listening on
// the loopback address unless other computers are allowed in. Every frame
// the station hears or sends is offered to both; frames clients send go to
// the transmit queue through one hook. A port that cannot be had is
// reported in the log and the monitor and leaves that server off; the
// station goes on without it. So is each entry of server_allow that is not
// an address or a prefix, which is left out of the list.
//
// Clients are not authenticated: whatever can reach a port may key the
// transmitter and send any frame under any callsign. server_allow narrows
// who can reach it; the operator answers for what goes on the air.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/bytes.h"
#include "common/clock.h"
#include "common/error.h"
#include "station/config/config.h"
#include "station/link/kiss.h"
#include "station/link/link_status.h"
#include "station/link/tnc_server.h"
#include "station/station_events.h"

namespace qav {

struct LinkServerHooks {
    Clock* Time = nullptr;
    StationEvents* Events = nullptr;  // the log and the packet monitor
    // Queues a client session's AX.25 frame (without FCS) for
    // transmission, with that session's channel parameters, or says why
    // not.
    std::function<Error(uint32_t client, Bytes frame, const KissParams& params)> Transmit;
    // A client session's frames waiting to be sent (the AGW 'y' query).
    std::function<size_t(uint32_t client)> Outstanding;
    // Optional: a server started or stopped, or its client count changed.
    std::function<void()> Changed;
};

class LinkServers {
public:
    LinkServers(const SocketOps& ops, LinkServerHooks hooks, TncServerLimits limits = {});
    ~LinkServers();
    LinkServers(const LinkServers&) = delete;
    LinkServers& operator=(const LinkServers&) = delete;

    // Stops both servers and starts the ones cfg turns on. The owner's
    // thread (start-up, and SAVE in the setup dialog).
    void apply(const LinkConfig& cfg);
    // Stops both, closing every client. The owner's thread.
    void stop();

    // A frame heard on the air (sent false) or sent by the station. Any
    // thread; never waits on a client.
    void publish(const Bytes& frame, bool sent);

    // The owner's thread.
    LinkStatus status() const;

private:
    struct Server;

    void start(Server& server, uint16_t port, bool network, const ClientAllowList& allow);
    void say(const std::string& line) const;

    const LinkServerHooks hooks_;
    std::unique_ptr<Server> kiss_, agw_;
    bool network_ = false;
};

}  // namespace qav
