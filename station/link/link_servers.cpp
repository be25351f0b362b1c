/*
 * Runs the KISS and AGW servers side by side and connects their client sessions to the station's
 * hooks. The constructor builds both servers without starting them; apply stops both and starts
 * those whose port is not 0, so it serves for the first configuration and for later ones. Each new
 * client gets a session whose frames are passed on under its id. Frames given to publish go to
 * both servers, and status reports for each what was configured and what came of it.
 */
#include "station/link/link_servers.h"

#include "station/link/agw_session.h"
#include "station/link/kiss_session.h"

namespace qav {

// After a failed start Port stays set and Problem says why, which lets status tell a server that
// failed from one that is off.
struct LinkServers::Server {
    Server(const SocketOps& ops, const std::string& name, TncServerHooks hooks, TncServerLimits limits)
        : Name(name), Tnc(ops, name, std::move(hooks), limits) {}

    const std::string Name;
    TncServer Tnc;
    uint16_t Port = 0;     // configured; 0 when off
    std::string Problem;   // why it is not listening although on
};

LinkServers::LinkServers(const SocketOps& ops, LinkServerHooks hooks, TncServerLimits limits)
    : hooks_(std::move(hooks)) {
    auto serverHooks = [this](const std::string& name) {
        TncServerHooks h;
        h.Events = hooks_.Events;
        h.Time = hooks_.Time;
        h.Changed = hooks_.Changed;
        const bool kiss = name == "KISS";
        // Captures this and reads hooks_ when a client connects, so the LinkServers object must
        // outlive the running servers.
        h.NewSession = [this, kiss](uint32_t id, const std::string&, ClientLog log) -> std::unique_ptr<TncSession> {
            // The session's frames carry its id, so that the transmitter
            // gives each session its turn and its own channel parameters,
            // which end with the session.
            auto transmit = hooks_.Transmit;
            if (kiss) {
                KissSessionHooks k;
                // Without a transmitter the session's hook is left empty, which KissSession tests
                // for and reports. Wrapping the empty function would make the hook look set, and
                // calling it would throw.
                if (transmit) {
                    k.Transmit = [transmit, id](Bytes frame, const KissParams& params) {
                        return transmit(id, std::move(frame), params);
                    };
                }
                k.Log = std::move(log);
                return std::make_unique<KissSession>(std::move(k));
            }
            AgwSessionHooks a;
            if (hooks_.Outstanding) a.Outstanding = [outstanding = hooks_.Outstanding, id] { return outstanding(id); };
            // This hook brings no channel parameters, so the defaults apply, among them a TxDelay
            // of 50 steps, or 500 ms.
            if (transmit) a.Transmit = [transmit, id](Bytes frame) { return transmit(id, std::move(frame), KissParams()); };
            a.Log = std::move(log);
            // Time is dereferenced here, so it must be set before an AGW client connects.
            return std::make_unique<AgwSession>(*hooks_.Time, std::move(a));
        };
        return h;
    };
    kiss_ = std::make_unique<Server>(ops, "KISS", serverHooks("KISS"), limits);
    agw_ = std::make_unique<Server>(ops, "AGW", serverHooks("AGW"), limits);
}

LinkServers::~LinkServers() { stop(); }

void LinkServers::start(Server& server, uint16_t port, bool network, const ClientAllowList& allow) {
    server.Port = port;
    server.Problem.clear();
    if (port == 0) return;
    if (Error err = server.Tnc.start(port, network, allow)) {
        server.Problem = err.message();
        say(server.Name + " server not started on port " + std::to_string(port) + ": " + server.Problem);
    }
}

void LinkServers::say(const std::string& line) const {
    // Events may be null; the line is then dropped.
    if (hooks_.Events == nullptr) return;
    hooks_.Events->log(line);
    hooks_.Events->monitorLine(line);
}

void LinkServers::apply(const LinkConfig& cfg) {
    // Both servers stop before either starts, so one can take over a port the other held until
    // now.
    stop();
    network_ = cfg.ServerNetwork;
    ParsedAllowList allow = parseAllowList(cfg.ServerAllow);
    // With both servers off the list has no use, and its invalid entries are not reported.
    if (cfg.KissPort != 0 || cfg.AgwPort != 0) {
        for (const std::string& invalid : allow.Invalid) say("server_allow: " + invalid + "; left out of the list");
    }
    start(*kiss_, static_cast<uint16_t>(cfg.KissPort), cfg.ServerNetwork, allow.List);
    start(*agw_, static_cast<uint16_t>(cfg.AgwPort), cfg.ServerNetwork, allow.List);
    // Called last, so that a listener asking for status sees the outcome of both starts.
    if (hooks_.Changed) hooks_.Changed();
}

void LinkServers::stop() {
    for (Server* s : {kiss_.get(), agw_.get()}) {
        s->Tnc.stop();
        s->Port = 0;
        s->Problem.clear();
    }
}

void LinkServers::publish(const Bytes& frame, bool sent) {
    // The station's own frames are passed on too, marked as sent; KissSession leaves them out
    // itself.
    const HeardFrame heard{frame, sent};
    kiss_->Tnc.publish(heard);
    agw_->Tnc.publish(heard);
}

LinkStatus LinkServers::status() const {
    auto of = [](const Server& s) {
        LinkServerState st;
        st.Port = s.Port;
        // Asked of the server itself, since Port is only the configured value.
        st.Listening = s.Tnc.port() != 0;
        st.Clients = s.Tnc.clientCount();
        st.Problem = s.Problem;
        return st;
    };
    LinkStatus status;
    status.Kiss = of(*kiss_);
    status.Agw = of(*agw_);
    status.Network = network_;
    return status;
}

}  // namespace qav
