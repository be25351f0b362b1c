#pragma once
// The TCP server that the station's client interfaces (KISS, AGW) run on:
// it listens, accepts a bounded number of clients, hands each client's
// bytes to that client's session and writes back what the session answers
// and what it makes of every frame the station hears or sends. It knows no
// protocol; the sessions do.
//
// One thread per server serves every client without blocking on any of
// them, so a client that stalls, breaks its stream or vanishes mid-frame
// costs only its own connection.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/error.h"
#include "station/link/client_allow.h"
#include "station/link/client_lines.h"
#include "station/link/tnc_session.h"
#include "station/station_events.h"
#include "station/net/socket_ops.h"

namespace qav {

// What the server reports and asks for. Events and Changed are told on the
// server thread (start's line on the caller's), also while stop waits for
// that thread: they must not wait for the thread that calls stop, so a
// window is posted to, never sent to.
//
// The log and the monitor both get "<name> server listening on
// <ip>:<port>", "<name> server stopped" (with ": <reason>" when it ended by
// itself) and, with the peer's "<ip>:<port>", "<name> client <peer>
// connected", "... disconnected" (also ": server stopped"), "... dropped:
// <reason>" and "... refused: <reason>". Those client lines are bounded per
// remote address (ClientLines): the first Lines.PerWindow about one address
// in a window are said, the rest counted and said in one summary line per
// address once the window ends ("<name> clients from <ip>, not logged one
// by one within 1m0s: 70000 connected, 70000 disconnected"). With the
// defaults that is at most 6 lines per address and minute, and at most 54
// per minute from any number of addresses (8 followed one by one, the rest
// as one), in the log and in the monitor alike.
//
// Only the log gets failed accepts, frames not queued and the sessions'
// own lines ("<name> client <peer>: <text>"), of which at most
// Complaints.PerWindow per address and window are said and the rest
// summarised the same way: reconnecting does not start a client's count
// afresh.
// A session's log: its lines go to the log with the client's name before
// them, bounded per address. Only ever called from the server thread.
using ClientLog = std::function<void(const std::string& line)>;

struct TncServerHooks {
    StationEvents* Events = nullptr;  // the log and the packet monitor
    // The windows of the bounds on the client lines; the system's clock
    // when null.
    Clock* Time = nullptr;
    // The session for a new client from peer ("<ip>:<port>"), which logs
    // through log; ids count up from 1 and are never reused while the
    // server lives. A null session refuses the client. Sessions are only
    // ever called from the server thread.
    std::function<std::unique_ptr<TncSession>(uint32_t clientId, const std::string& peer, ClientLog log)> NewSession;
    // Optional: the client count changed (clientCount has the new one).
    std::function<void()> Changed;
};

// The waits on the server thread take every client, the listener and a
// wake-up socket at once, and Windows waits on at most kMaxWaitSockets.
constexpr size_t kTncMaxClients = kMaxWaitSockets - 4;

// A connection that carries nothing for this long is probed by the
// system, every kTncKeepAliveIntervalSeconds, and failed when the peer
// answers none: a client whose computer vanished frees its place within
// about 10 minutes (15 on Windows, which probes 10 times), while a live
// client that only listens answers the probes itself and stays connected
// for as long as it likes.
constexpr int kTncKeepAliveIdleSeconds = 5 * 60;
constexpr int kTncKeepAliveIntervalSeconds = 60;
constexpr int kTncKeepAliveProbes = 5;

struct TncServerLimits {
    size_t MaxClients = 8;  // 1 to kTncMaxClients
    // While the server listens on every address: clients from one address
    // at most, so that one computer's idle connections cannot lock out
    // another's; 0 is half of MaxClients (at least 1). On the loopback
    // address alone every client is this computer, and only MaxClients
    // counts.
    size_t MaxPerAddress = 0;
    ClientLineLimits Lines{5, std::chrono::seconds(60), 8};
    ClientLineLimits Complaints{20, std::chrono::minutes(10), 8};
    // Bytes waiting to go to one client beyond which it counts as not
    // reading and is dropped: about 200 of the longest frames.
    size_t MaxBacklog = 64 * 1024;
    size_t ReadChunk = 4096;  // bytes read from a client at a time, at least 1
    // Frames published but not yet taken by the server thread, which only
    // lags while a hook or a session holds it up; the excess is not passed
    // on, and the thread logs how many.
    size_t MaxQueuedFrames = 1024;
};

class TncServer {
public:
    // name starts every line the server logs ("KISS", "AGW").
    TncServer(const SocketOps& ops, std::string name, TncServerHooks hooks, TncServerLimits limits = {});
    // Stops.
    ~TncServer();
    TncServer(const TncServer&) = delete;
    TncServer& operator=(const TncServer&) = delete;

    // Listens on 127.0.0.1, or on every address when network is set, at
    // port (0: one the system picks, which port() tells), and starts the
    // server thread. Clients from addresses allow does not admit are
    // refused. On failure no port is held and the error says why in
    // words the operator can act on (a port in use among them). Fails while
    // started: a server that ended by itself (a failed wait, which its log
    // tells) is stopped before it starts again. start, stop and the
    // destructor belong to the owner's thread.
    Error start(uint16_t port, bool network, ClientAllowList allow = {});

    // Closes the listener and every client and waits for the server thread,
    // which never waits on a client: this takes as long as a hook or a
    // session call under way, and at most one bounded wait besides. Does
    // nothing when not started.
    void stop();

    // Hands frame to every client's session. Any thread; never waits on a
    // socket (it queues the frame and wakes the server thread). Ignored
    // while the server is not running.
    void publish(const HeardFrame& frame);

    size_t clientCount() const { return clientCount_.load(); }
    // The port listened on; 0 while not running.
    uint16_t port() const { return port_.load(); }

private:
    class Loop;
    class Socket {
    public:
        Socket() = default;
        Socket(const SocketOps* ops, SocketHandle handle) : ops_(ops), handle_(handle) {}
        Socket(Socket&& o) noexcept : ops_(o.ops_), handle_(o.handle_) { o.ops_ = nullptr; }
        Socket& operator=(Socket&& o) noexcept;
        ~Socket() { reset(); }
        void reset();
        bool valid() const { return ops_ != nullptr; }
        SocketHandle get() const { return handle_; }

    private:
        const SocketOps* ops_ = nullptr;
        SocketHandle handle_ = 0;
    };

    void say(const std::string& line, bool monitor = true) const;
    void wake();
    Clock& clock() const { return hooks_.Time != nullptr ? *hooks_.Time : systemClock_; }

    const SocketOps& ops_;
    const std::string name_;
    const TncServerHooks hooks_;
    const TncServerLimits limits_;
    mutable SystemClock systemClock_;

    // Opened by start, closed by stop once the thread has ended (or by the
    // thread as it ends by itself).
    Socket listener_;
    // Opened by the first start that listens and kept until destruction, so
    // that a publish racing a stop never sends on a closed (and perhaps
    // reused) handle.
    Socket wakeRead_, wakeWrite_;
    std::thread thread_;
    bool started_ = false;  // owner's thread only
    uint32_t nextId_ = 1;   // the server thread's; runs are ordered by start and join
    // Set by start before the thread runs, read by the thread alone.
    bool network_ = false;
    ClientAllowList allow_;

    std::atomic<size_t> clientCount_{0};
    std::atomic<uint16_t> port_{0};

    // Guards the hand-over from other threads to the server thread: the
    // queued frames, how many did not fit, whether a wake-up byte is under
    // way, and the stop request.
    std::mutex handoverMu_;
    bool accepting_ = false;  // publish queues only while set
    std::deque<HeardFrame> queued_;
    size_t notQueued_ = 0;
    bool wakePending_ = false;
    bool stopRequested_ = false;
};

}  // namespace qav
