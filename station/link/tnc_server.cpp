/*
 * Serves TCP clients from one thread that waits on a wake-up socket, the listener and the clients
 * together. Other threads call publish, which queues a frame under handoverMu_ and wakes that
 * thread; it swaps the queue out, reads the clients, hands the frames to their sessions, writes
 * what the sockets take, then accepts and removes clients. The clients belong to that thread alone
 * and need no lock. The shared members are filled in before the thread begins, and stop joins it
 * before clearing them, so each start needs a stop before the next start.
 */
#include "station/link/tnc_server.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/format.h"

namespace qav {

namespace {

// The server thread's waits end at least this often even when nothing
// happens, so that a wake-up byte that could not be sent delays a stop by
// this much at most.
constexpr int kWaitLimitMs = 250;
// After a failed accept (out of descriptors, say) the listener, which stays
// readable, sits out one wait this long: retrying at once would spin.
constexpr int kAcceptRestMs = 100;
// Connections taken from the listener per round, so that a flood of them
// cannot hold up the clients already served.
constexpr int kAcceptsPerRound = 16;

std::string addressText(const uint8_t ip[4], uint16_t port) {
    return format("%u.%u.%u.%u:%u", ip[0], ip[1], ip[2], ip[3], port);
}

uint32_t hostOrder(const uint8_t ip[4]) {
    return uint32_t{ip[0]} << 24 | uint32_t{ip[1]} << 16 | uint32_t{ip[2]} << 8 | ip[3];
}

}  // namespace

// The handle held so far is closed before the new one is taken. Clearing ops_ in the source is
// what gives up ownership, so the handle is closed once.
TncServer::Socket& TncServer::Socket::operator=(Socket&& o) noexcept {
    if (this != &o) {
        reset();
        ops_ = o.ops_;
        handle_ = o.handle_;
        o.ops_ = nullptr;
    }
    return *this;
}

// A null ops_ means nothing is owned, whatever handle_ holds, so a second call does nothing.
void TncServer::Socket::reset() {
    if (ops_ != nullptr) ops_->Close(handle_);
    ops_ = nullptr;
}

// The server thread's side: the clients, which no other thread touches.
class TncServer::Loop {
public:
    explicit Loop(TncServer& server)
        : s_(server),
          chunk_(server.limits_.ReadChunk),
          lines_(server.limits_.Lines),
          complaints_(server.limits_.Complaints) {}

    // Serves until stop is asked for or a wait fails, then closes every
    // client and says so.
    void run() {
        std::string failure = serve();
        // After a failed wait nobody has called stop, so publish is turned off here; otherwise
        // frames would go on being queued with no thread to take them.
        if (!failure.empty()) {
            std::lock_guard<std::mutex> lock(s_.handoverMu_);
            s_.accepting_ = false;
            s_.queued_.clear();
        }
        for (const auto& c : clients_) sayClient(*c, "disconnected", "disconnected: server stopped");
        clients_.clear();
        sayHeld(lines_.takeAll(), true);
        sayHeld(complaints_.takeAll(), false);
        if (!failure.empty()) {
            s_.listener_.reset();
            s_.port_ = 0;
        }
        s_.say(s_.name_ + " server stopped" + (failure.empty() ? "" : ": " + failure));
        countChanged();
    }

private:
    struct Client {
        Socket Sock;
        uint32_t Address = 0;  // the peer's, host order
        std::string Peer;      // "a.b.c.d:port"
        std::unique_ptr<TncSession> Session;
        Bytes Out;  // bytes for the client from OutStart on
        size_t OutStart = 0;
        // Set when the client is to go; it stays in clients_ until removeGone, so that the indexes
        // of the current round stay valid.
        bool Gone = false;
        std::string Reason;  // why it was dropped; empty when it left

        size_t backlog() const { return Out.size() - OutStart; }
    };

    // The failure that ended the wait, or empty once stop is asked for.
    std::string serve() {
        std::vector<WaitEntry> entries;
        std::deque<HeardFrame> frames;
        bool listenerRests = false;
        for (;;) {
            entries.clear();
            entries.push_back(WaitEntry{s_.wakeRead_.get()});
            if (!listenerRests) entries.push_back(WaitEntry{s_.listener_.get()});
            // Clients start at entry 2, or at 1 while the listener rests, in the order of
            // clients_.
            const size_t firstClient = entries.size();
            // Room to write is waited for only with bytes to send; an idle socket nearly always
            // has room and would end each wait at once.
            for (const auto& c : clients_) entries.push_back(WaitEntry{c->Sock.get(), c->backlog() > 0});
            std::string sysError;
            int limit = listenerRests ? kAcceptRestMs : kWaitLimitMs;
            if (s_.ops_.WaitAny(entries.data(), entries.size(), limit, &sysError) == SocketStatus::Failed) {
                return sysError.empty() ? "waiting on the sockets failed" : sysError;
            }
            // Before the hand-over: a frame queued after it wakes the next wait.
            if (entries[0].Readable) drainWake();
            size_t notQueued = 0;
            {
                std::lock_guard<std::mutex> lock(s_.handoverMu_);
                if (s_.stopRequested_) return std::string();
                // Swapping keeps the lock short: sessions and sockets are worked on outside it, so
                // publish is not held up by them.
                frames.swap(s_.queued_);
                notQueued = s_.notQueued_;
                s_.notQueued_ = 0;
                s_.wakePending_ = false;
            }
            if (notQueued > 0) {
                s_.say(s_.name_ + " server fell behind: " + std::to_string(notQueued) +
                           " frames not passed to its clients",
                       false);
            }

            // No client is added or removed before this point in the round, so client i still
            // matches its entry.
            for (size_t i = 0; i < clients_.size(); ++i) {
                if (entries[firstClient + i].Readable) read(*clients_[i]);
            }
            // Delivery follows the reads, so a setting a client sent in this round already applies
            // to these frames.
            for (const HeardFrame& f : frames) {
                for (const auto& c : clients_) {
                    if (!c->Gone) append(*c, c->Session->deliver(f));
                }
            }
            // The next swap gives this deque to publish, so it must be empty or frames would be
            // delivered twice.
            frames.clear();
            for (const auto& c : clients_) {
                if (!c->Gone) flush(*c);
                if (!c->Gone && c->backlog() > s_.limits_.MaxBacklog) {
                    drop(*c, "not reading: " + std::to_string(c->backlog()) + " bytes waiting");
                }
            }
            // While the listener rests, entry 1 is a client or does not exist, so it must not be
            // looked at.
            bool listenerReady = !listenerRests && entries[1].Readable;
            // A rest lasts one round: it follows a failed accept, and the round spent resting sets
            // this back to false.
            listenerRests = listenerReady && !acceptSome();
            removeGone();
            countChanged();
            const SteadyTime now = s_.clock().now();
            sayHeld(lines_.takeEnded(now), true);
            sayHeld(complaints_.takeEnded(now), false);
        }
    }

    void drainWake() {
        char buf[64];
        size_t n = 0;
        std::string sysError;
        while (s_.ops_.Receive(s_.wakeRead_.get(), buf, sizeof buf, &n, &sysError) == SocketStatus::Done && n > 0) {
        }
    }

    // One chunk per client and round, so a busy client takes turns with the others; what remains
    // keeps the socket readable.
    void read(Client& c) {
        size_t n = 0;
        std::string sysError;
        SocketStatus status =
            s_.ops_.Receive(c.Sock.get(), reinterpret_cast<char*>(chunk_.data()), chunk_.size(), &n, &sysError);
        if (status == SocketStatus::Again) return;
        if (status != SocketStatus::Done) return drop(c, sysError);
        // Zero bytes means the peer closed its side. Reason stays empty, which makes removeGone
        // say disconnected instead of dropped.
        if (n == 0) {
            c.Gone = true;
            return;
        }
        Bytes reply;
        std::string reason;
        bool keep = c.Session->received(ByteView(chunk_.data(), n), reply, reason);
        // A fallback reason is needed because an empty one would be reported as the client leaving
        // by itself.
        if (!keep) return drop(c, reason.empty() ? "its stream cannot be followed" : reason);
        append(c, reply);
    }

    static void append(Client& c, const Bytes& bytes) { c.Out.insert(c.Out.end(), bytes.begin(), bytes.end()); }

    // Writes what the socket takes now, never waiting for it.
    void flush(Client& c) {
        while (c.backlog() > 0) {
            size_t n = 0;
            std::string sysError;
            SocketStatus status = s_.ops_.Send(c.Sock.get(), reinterpret_cast<const char*>(c.Out.data() + c.OutStart),
                                               c.backlog(), &n, &sysError);
            if (status == SocketStatus::Failed) return drop(c, sysError);
            if (status != SocketStatus::Done || n == 0) break;
            c.OutStart += n;
        }
        // Sent bytes are let go of once they are half the buffer, so that a
        // slow reader costs linear time, not quadratic.
        if (c.OutStart == c.Out.size()) {
            c.Out.clear();
            c.OutStart = 0;
        } else if (c.OutStart > c.Out.size() / 2) {
            // With 1000 bytes in the buffer and 600 sent, 400 are moved to the front; with 400
            // sent nothing moves yet.
            c.Out.erase(c.Out.begin(), c.Out.begin() + static_cast<std::ptrdiff_t>(c.OutStart));
            c.OutStart = 0;
        }
    }

    static void drop(Client& c, std::string reason) {
        c.Gone = true;
        c.Reason = std::move(reason);
    }

    // False after a failed accept.
    bool acceptSome() {
        for (int i = 0; i < kAcceptsPerRound; ++i) {
            SocketHandle handle = 0;
            uint8_t ip[4];
            uint16_t port = 0;
            std::string sysError;
            SocketStatus status = s_.ops_.Accept(s_.listener_.get(), &handle, ip, &port, &sysError);
            if (status == SocketStatus::Again) break;
            if (status != SocketStatus::Done) {
                // Logged once until an accept works again.
                if (!acceptFailing_) {
                    s_.say(s_.name_ + " server cannot accept a connection: " + sysError, false);
                }
                acceptFailing_ = true;
                return false;
            }
            acceptFailing_ = false;
            auto c = std::make_unique<Client>();
            // Ownership is taken at once, so each refusal below closes the connection when c goes.
            c->Sock = Socket(&s_.ops_, handle);
            c->Address = hostOrder(ip);
            c->Peer = addressText(ip, port);
            if (std::string refusal = refusalOf(*c); !refusal.empty()) {
                sayClient(*c, "refused", "refused: " + refusal);
                continue;
            }
            // The counter belongs to the server, not the loop, so a restart does not begin the ids
            // again.
            uint32_t id = s_.nextId_++;
            if (s_.hooks_.NewSession) c->Session = s_.hooks_.NewSession(id, c->Peer, sessionLog(*c));
            if (c->Session == nullptr) {
                sayClient(*c, "refused", "refused: no session for it");
                continue;
            }
            keepAlive(*c);
            sayClient(*c, "connected", "connected");
            clients_.push_back(std::move(c));
        }
        return true;
    }

    // Why c may not connect, or empty.
    std::string refusalOf(const Client& c) const {
        if (!s_.allow_.admits(c.Address)) return "its address is not in the list of addresses allowed to connect";
        size_t connected = 0, fromThere = 0;
        for (const auto& other : clients_) {
            // A client marked gone is removed later in this round, so its place already counts as
            // free.
            if (other->Gone) continue;
            ++connected;
            fromThere += other->Address == c.Address ? 1 : 0;
        }
        if (connected >= s_.limits_.MaxClients) return std::to_string(connected) + " clients already connected";
        // On loopback every client shares one address, so only the overall limit applies there.
        if (s_.network_ && fromThere >= maxPerAddress()) {
            return std::to_string(fromThere) + " clients already connected from " + ipv4Text(c.Address);
        }
        return std::string();
    }

    size_t maxPerAddress() const {
        const TncServerLimits& l = s_.limits_;
        // A limit of 0 means half of MaxClients but at least 1: 16 gives 8, and 1 gives 1 instead
        // of 0.
        return l.MaxPerAddress != 0 ? l.MaxPerAddress : std::max<size_t>(1, l.MaxClients / 2);
    }

    // A peer that vanished without a word (its computer off, its cable
    // out) is then found by the system, and its place freed.
    void keepAlive(const Client& c) {
        if (s_.ops_.KeepAlive == nullptr) return;
        std::string sysError;
        if (!s_.ops_.KeepAlive(c.Sock.get(), kTncKeepAliveIdleSeconds, kTncKeepAliveIntervalSeconds,
                               kTncKeepAliveProbes, &sysError)) {
            sessionLog(c)("a vanished peer may go unnoticed: keep-alive not set: " + sysError);
        }
    }

    ClientLog sessionLog(const Client& c) {
        // Address and name are copied, so the callback does not depend on the Client object, but
        // it uses this Loop and must not outlive it.
        return [this, address = c.Address, who = s_.name_ + " client " + c.Peer](const std::string& line) {
            if (complaints_.admit(address, "lines on what they sent", s_.clock().now())) {
                s_.say(who + ": " + line, false);
            }
        };
    }

    void sayClient(const Client& c, const std::string& kind, const std::string& what) {
        if (lines_.admit(c.Address, kind, s_.clock().now())) s_.say(clientLine(c, what));
    }

    void sayHeld(const std::vector<HeldLines>& held, bool monitor) {
        for (const HeldLines& h : held) s_.say(heldLinesText(s_.name_, h), monitor);
    }

    void removeGone() {
        for (size_t i = 0; i < clients_.size();) {
            Client& c = *clients_[i];
            if (!c.Gone) {
                ++i;
                continue;
            }
            if (c.Reason.empty()) {
                sayClient(c, "disconnected", "disconnected");
            } else {
                sayClient(c, "dropped", "dropped: " + c.Reason);
            }
            // Erasing closes the socket and ends the session; the next client moves to index i, so
            // i is not advanced.
            clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    void countChanged() {
        // Changed runs on the server thread, also while stop waits in join, so it must not wait
        // for the thread that called stop. One client leaving and one joining in the same round
        // leave the count equal and cause no call.
        if (s_.clientCount_.exchange(clients_.size()) != clients_.size() && s_.hooks_.Changed) s_.hooks_.Changed();
    }

    std::string clientLine(const Client& c, const std::string& what) const {
        return s_.name_ + " client " + c.Peer + " " + what;
    }

    TncServer& s_;
    std::vector<std::unique_ptr<Client>> clients_;
    Bytes chunk_;
    ClientLines lines_;       // connected, disconnected, dropped, refused
    ClientLines complaints_;  // the sessions' own lines
    bool acceptFailing_ = false;
};

TncServer::TncServer(const SocketOps& ops, std::string name, TncServerHooks hooks, TncServerLimits limits)
    : ops_(ops), name_(std::move(name)), hooks_(std::move(hooks)), limits_(limits) {}

TncServer::~TncServer() { stop(); }

Error TncServer::start(uint16_t port, bool network, ClientAllowList allow) {
    if (started_) return Error::fail(name_ + " server is already running");
    if (limits_.MaxClients < 1 || limits_.MaxClients > kTncMaxClients) {
        return Error::fail(name_ + " server: the client limit must be 1 to " + std::to_string(kTncMaxClients));
    }
    // An empty buffer would make reads return 0 bytes, which read takes for a closed connection.
    if (limits_.ReadChunk < 1) return Error::fail(name_ + " server: the read chunk must be at least 1 byte");

    static const uint8_t kLoopback[4] = {127, 0, 0, 1};
    static const uint8_t kEveryAddress[4] = {0, 0, 0, 0};
    const uint8_t* ip = network ? kEveryAddress : kLoopback;
    auto cannotListen = [&](const std::string& sysError) {
        return Error::fail(format("%s server cannot listen on %s: %s", name_.c_str(), addressText(ip, port).c_str(),
                                  sysError.c_str()));
    };
    SocketHandle handle = 0;
    std::string sysError;
    if (!ops_.Open(&handle, &sysError)) return cannotListen(sysError);
    // Held locally until nothing can fail any more, so an early return closes it.
    Socket listener(&ops_, handle);
    uint16_t bound = 0;
    if (!ops_.Listen(handle, ip, port, &bound, &sysError)) return cannotListen(sysError);
    if (!wakeRead_.valid()) {
        SocketHandle pair[2];
        if (!ops_.OpenPair(pair, &sysError)) return Error::fail(name_ + " server cannot start: " + sysError);
        wakeRead_ = Socket(&ops_, pair[0]);
        wakeWrite_ = Socket(&ops_, pair[1]);
    }

    {
        // No server thread runs yet, but publish may be called from any thread.
        std::lock_guard<std::mutex> lock(handoverMu_);
        accepting_ = true;
        stopRequested_ = false;
        queued_.clear();
        notQueued_ = 0;
        // The last stop's wake-up byte may still wait; it only costs the
        // new thread one early round.
        wakePending_ = false;
    }
    listener_ = std::move(listener);
    network_ = network;
    allow_ = std::move(allow);
    port_ = bound;
    started_ = true;
    say(format("%s server listening on %s", name_.c_str(), addressText(ip, bound).c_str()));
    thread_ = std::thread([this] { Loop(*this).run(); });
    return Error();
}

void TncServer::stop() {
    // A server whose loop failed still counts as started, so stop must join its thread before
    // start works again.
    if (!started_) return;
    {
        std::lock_guard<std::mutex> lock(handoverMu_);
        accepting_ = false;
        stopRequested_ = true;
        queued_.clear();
        wakePending_ = true;
    }
    wake();
    thread_.join();
    listener_.reset();
    port_ = 0;
    started_ = false;
}

void TncServer::publish(const HeardFrame& frame) {
    bool wakeNeeded = false;
    {
        std::lock_guard<std::mutex> lock(handoverMu_);
        if (!accepting_) return;
        if (queued_.size() >= limits_.MaxQueuedFrames) {
            // When the queue is full the newest frame is lost for all clients, and the loop
            // reports the count in its next round.
            ++notQueued_;
            return;
        }
        queued_.push_back(frame);
        // Only the first frame since the last swap sends a byte: three frames published between
        // two rounds cause one wake-up.
        wakeNeeded = !wakePending_;
        wakePending_ = true;
    }
    if (wakeNeeded) wake();
}

// A byte that cannot be sent (the socket full of earlier ones) is not
// needed: the thread is woken already, and its waits are bounded besides.
void TncServer::wake() {
    size_t sent = 0;
    std::string sysError;
    ops_.Send(wakeWrite_.get(), "w", 1, &sent, &sysError);
}

void TncServer::say(const std::string& line, bool monitor) const {
    if (hooks_.Events == nullptr) return;
    hooks_.Events->log(line);
    if (monitor) hooks_.Events->monitorLine(line);
}

}  // namespace qav
