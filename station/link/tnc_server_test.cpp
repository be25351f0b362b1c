#include "station/link/tnc_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <regex>
#include <thread>

#include "common/fake_clock.h"
#include "common/format.h"
#include "station/fake_events.h"
#include "station/link/tnc_test_net.h"
#include "station/net/tcp_conn.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::Matcher;
using ::testing::StartsWith;
using tnc_test::connectTo;
using tnc_test::eventually;
using tnc_test::readBytes;

// Answers each chunk with "echo:" and the chunk, gives up on its client at
// an 'X' (as a protocol does on a stream it cannot follow), and hands on
// each frame marked H (heard) or S (sent by the station).
class EchoSession final : public TncSession {
public:
    // ended counts the sessions that have ended.
    explicit EchoSession(std::atomic<size_t>& ended) : ended_(ended) {}
    ~EchoSession() override { ++ended_; }
    bool received(ByteView bytes, Bytes& reply, std::string& reason) override {
        if (std::find(bytes.begin(), bytes.end(), 'X') != bytes.end()) {
            reason = "lost the frame boundaries";
            return false;
        }
        const std::string tag = "echo:";
        reply.insert(reply.end(), tag.begin(), tag.end());
        reply.insert(reply.end(), bytes.begin(), bytes.end());
        return true;
    }
    Bytes deliver(const HeardFrame& frame) override {
        Bytes out(frame.Frame.size() + 1);
        out[0] = frame.Sent ? 'S' : 'H';
        std::copy(frame.Frame.begin(), frame.Frame.end(), out.begin() + 1);
        return out;
    }

private:
    std::atomic<size_t>& ended_;
};

// What a server told its owner, from whichever thread it spoke on.
class Recorder {
public:
    TncServerHooks hooks() {
        TncServerHooks h;
        h.Events = &told_;
        h.Time = &Time;
        h.NewSession = [this](uint32_t id, const std::string& peer, ClientLog) {
            std::lock_guard<std::mutex> lock(mu_);
            ids_.push_back(id);
            peers_.push_back(peer);
            return std::make_unique<EchoSession>(SessionsEnded);
        };
        h.Changed = [this] {
            std::lock_guard<std::mutex> lock(mu_);
            counts_.push_back(Watched != nullptr ? Watched->clientCount() : 0);
        };
        return h;
    }

    std::vector<std::string> log() const { return told_.logs(); }
    std::vector<std::string> monitor() const { return told_.monitorLines(); }
    std::vector<uint32_t> ids() const {
        std::lock_guard<std::mutex> lock(mu_);
        return ids_;
    }
    std::vector<std::string> peers() const { return copy(peers_); }
    // Whether the last client count Changed saw is n. The server thread
    // calls Changed just after clientCount moves, so a test that waited for
    // the count waits for this too.
    bool changedTo(size_t n) const {
        return eventually([&] {
            std::lock_guard<std::mutex> lock(mu_);
            return !counts_.empty() && counts_.back() == n;
        });
    }
    // How many log lines contain part.
    size_t logged(const std::string& part) const { return told_.logged(part); }

    // How many monitor lines contain part.
    size_t monitored(const std::string& part) const { return told_.monitored(part); }

    // Moves only when a test moves it: every client line falls in one
    // window until then.
    FakeClock Time;
    std::atomic<size_t> SessionsEnded{0};
    TncServer* Watched = nullptr;
    // Runs with each monitor line before it is recorded.
    std::function<void(const std::string&)> BlockMonitor;

private:
    std::vector<std::string> copy(const std::vector<std::string>& from) const {
        std::lock_guard<std::mutex> lock(mu_);
        return from;
    }

    FakeEvents told_{[this](const std::string& event) {
        const std::string monitorLine = "line ";
        if (BlockMonitor && event.rfind(monitorLine, 0) == 0) BlockMonitor(event.substr(monitorLine.size()));
    }};
    mutable std::mutex mu_;  // guards everything else recorded
    std::vector<uint32_t> ids_;
    std::vector<std::string> peers_;
    std::vector<size_t> counts_;
};

// The platform's calls with faults a test turns on, counting every socket
// opened and closed. The table cannot carry state, so its calls reach the
// one set of faults through a pointer.
struct Faults {
    bool OpenFails = false;
    bool PairFails = false;
    std::atomic<int> AcceptFailures{0};  // the next accepts that fail
    std::atomic<bool> WaitFails{false};
    std::atomic<bool> KeepAliveFails{false};
    std::mutex KeepAliveMu;  // guards KeepAlives
    std::vector<std::array<int, 3>> KeepAlives;  // idle, interval, probes of each call
    std::atomic<int> Opened{0}, Closed{0};
    std::atomic<size_t> Accepted{0};
};

Faults* faults = nullptr;

const SocketOps& faultyOps() {
    static const SocketOps ops = [] {
        SocketOps o = platformSocketOps();
        o.Open = [](SocketHandle* handle, std::string* sysError) {
            if (faults->OpenFails) {
                *sysError = "no sockets left";
                return false;
            }
            bool opened = platformSocketOps().Open(handle, sysError);
            faults->Opened += opened ? 1 : 0;
            return opened;
        };
        o.Close = [](SocketHandle handle) {
            ++faults->Closed;
            platformSocketOps().Close(handle);
        };
        o.OpenPair = [](SocketHandle pair[2], std::string* sysError) {
            if (faults->PairFails) {
                *sysError = "no socket pair";
                return false;
            }
            bool opened = platformSocketOps().OpenPair(pair, sysError);
            faults->Opened += opened ? 2 : 0;
            return opened;
        };
        o.Accept = [](SocketHandle listener, SocketHandle* client, uint8_t ip[4], uint16_t* port,
                      std::string* sysError) {
            if (faults->AcceptFailures.fetch_sub(1) > 0) {
                *sysError = "too many open files";
                return SocketStatus::Failed;
            }
            ++faults->AcceptFailures;
            SocketStatus status = platformSocketOps().Accept(listener, client, ip, port, sysError);
            faults->Opened += status == SocketStatus::Done ? 1 : 0;
            faults->Accepted += status == SocketStatus::Done ? 1 : 0;
            return status;
        };
        o.KeepAlive = [](SocketHandle handle, int idle, int interval, int probes, std::string* sysError) {
            {
                std::lock_guard<std::mutex> lock(faults->KeepAliveMu);
                faults->KeepAlives.push_back({idle, interval, probes});
            }
            if (faults->KeepAliveFails) {
                *sysError = "option not supported";
                return false;
            }
            return platformSocketOps().KeepAlive(handle, idle, interval, probes, sysError);
        };
        o.WaitAny = [](WaitEntry* entries, size_t count, int ms, std::string* sysError) {
            if (faults->WaitFails) {
                *sysError = "bad file descriptor";
                return SocketStatus::Failed;
            }
            return platformSocketOps().WaitAny(entries, count, ms, sysError);
        };
        return o;
    }();
    return ops;
}

// What line says after "TEST client 127.0.0.1:<port> ", or "" when it does
// not name a loopback client.
std::string clientEvent(const std::string& line) {
    const std::string prefix = "TEST client 127.0.0.1:";
    if (line.compare(0, prefix.size(), prefix) != 0) return "";
    size_t at = prefix.size();
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == prefix.size() || at >= line.size() || line[at] != ' ') return "";
    return line.substr(at + 1);
}

// True when the server ends the connection (after whatever it still sent)
// rather than leaving it open.
bool closedByServer(Conn& conn) {
    conn.setDeadline(std::chrono::steady_clock::now() + 10s);
    char buf[65536];
    for (;;) {
        Result<size_t> r = conn.read(buf, sizeof buf);
        if (!r.ok()) return r.Err.message().find("i/o timeout") == std::string::npos;
    }
}

class TncServerTest : public ::testing::Test {
protected:
    TncServerTest() { faults = &fault; }
    ~TncServerTest() override { faults = nullptr; }

    // A server named TEST on the given calls, watched by rec.
    std::unique_ptr<TncServer> makeServer(const SocketOps& ops, TncServerLimits limits = {}) {
        auto server = std::make_unique<TncServer>(ops, "TEST", rec.hooks(), limits);
        rec.Watched = server.get();
        return server;
    }

    Faults fault;
    Recorder rec;
};

TEST_F(TncServerTest, ListensOnLoopbackUnlessToldToServeTheNetwork) {
    // 127.0.0.2 is this machine too, but not the address a loopback-only
    // listener is bound to.
    struct Case {
        bool network;
        const char* listening;
        bool otherAddressServed;
    } cases[] = {{false, "127.0.0.1", false}, {true, "0.0.0.0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listening);
        Recorder fresh;
        TncServer server(platformSocketOps(), "TEST", fresh.hooks());
        fresh.Watched = &server;
        ASSERT_FALSE(server.start(0, c.network));
        ASSERT_NE(server.port(), 0);
        std::string line = format("TEST server listening on %s:%u", c.listening, server.port());
        EXPECT_EQ(fresh.log(), std::vector<std::string>{line});
        EXPECT_EQ(fresh.monitor(), std::vector<std::string>{line});

        std::unique_ptr<Conn> local = connectTo("127.0.0.1", server.port());
        ASSERT_NE(local, nullptr);
        ASSERT_FALSE(local->write("hi"));
        EXPECT_EQ(readBytes(*local, 7), "echo:hi");
        EXPECT_EQ(connectTo("127.0.0.2", server.port()) != nullptr, c.otherAddressServed);
    }
}

TEST_F(TncServerTest, APortInUseIsAnErrorThatHoldsNothing) {
    std::unique_ptr<TncServer> first = makeServer(platformSocketOps());
    ASSERT_FALSE(first->start(0, false));
    Recorder other;
    {
        TncServer second(faultyOps(), "TEST", other.hooks());
        Error err = second.start(first->port(), false);
        std::string want = format("TEST server cannot listen on 127.0.0.1:%u: ", first->port());
        EXPECT_THAT(err.message(), StartsWith(want));
        EXPECT_GT(err.message().size(), want.size());
        EXPECT_EQ(second.port(), 0);
        EXPECT_EQ(fault.Opened.load(), fault.Closed.load());
        second.stop();
    }
    EXPECT_TRUE(other.log().empty());
    EXPECT_EQ(fault.Opened.load(), fault.Closed.load());

    std::unique_ptr<Conn> conn = connectTo("127.0.0.1", first->port());
    ASSERT_NE(conn, nullptr);
    ASSERT_FALSE(conn->write("still here"));
    EXPECT_EQ(readBytes(*conn, 15), "echo:still here");
}

TEST_F(TncServerTest, StartFailuresLeaveNothingOpen) {
    struct Case {
        const char* what;
        bool openFails, pairFails;
        size_t maxClients;
        const char* err;
    } cases[] = {
        {"no socket", true, false, 8, "TEST server cannot listen on 127.0.0.1:0: no sockets left"},
        {"no wake-up pair", false, true, 8, "TEST server cannot start: no socket pair"},
        {"no clients allowed", false, false, 0, "TEST server: the client limit must be 1 to 60"},
        {"more clients than one wait takes", false, false, kTncMaxClients + 1,
         "TEST server: the client limit must be 1 to 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fault.OpenFails = c.openFails;
        fault.PairFails = c.pairFails;
        TncServerLimits limits;
        limits.MaxClients = c.maxClients;
        Recorder fresh;
        TncServer server(faultyOps(), "TEST", fresh.hooks(), limits);
        EXPECT_EQ(server.start(0, false).message(), c.err);
        EXPECT_EQ(server.port(), 0);
        EXPECT_EQ(fault.Opened.load(), fault.Closed.load());
        EXPECT_TRUE(fresh.log().empty());
    }
}

TEST_F(TncServerTest, RestartsOnItsPortAfterClosingItsClients) {
    std::unique_ptr<TncServer> server = makeServer(platformSocketOps());
    ASSERT_FALSE(server->start(0, false));
    uint16_t port = server->port();
    std::unique_ptr<Conn> conn = connectTo("127.0.0.1", port);
    ASSERT_NE(conn, nullptr);
    ASSERT_FALSE(conn->write("a"));
    EXPECT_EQ(readBytes(*conn, 6), "echo:a");
    // The server closes first, so its side of the connection waits out
    // TIME_WAIT on the port.
    server->stop();
    EXPECT_TRUE(closedByServer(*conn));

    ASSERT_FALSE(server->start(port, false));
    conn = connectTo("127.0.0.1", port);
    ASSERT_NE(conn, nullptr);
    ASSERT_FALSE(conn->write("b"));
    EXPECT_EQ(readBytes(*conn, 6), "echo:b");
}

TEST_F(TncServerTest, EveryClientGetsEachPublishedFrameAndOnlyItsOwnReplies) {
    std::unique_ptr<TncServer> server = makeServer(platformSocketOps());
    ASSERT_FALSE(server->start(0, false));
    std::unique_ptr<Conn> a = connectTo("127.0.0.1", server->port());
    std::unique_ptr<Conn> b = connectTo("127.0.0.1", server->port());
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 2; }));
    EXPECT_TRUE(rec.changedTo(2));
    EXPECT_EQ(rec.ids(), (std::vector<uint32_t>{1, 2}));
    std::vector<std::string> monitor = rec.monitor();
    ASSERT_EQ(monitor.size(), 3u);
    EXPECT_EQ(clientEvent(monitor[1]), "connected");
    EXPECT_EQ(clientEvent(monitor[2]), "connected");
    EXPECT_NE(monitor[1], monitor[2]);

    ASSERT_FALSE(a->write("hi"));
    EXPECT_EQ(readBytes(*a, 7), "echo:hi");
    server->publish(HeardFrame{Bytes{1, 2, 3}, false});
    server->publish(HeardFrame{Bytes{4}, true});
    // b's first bytes are the frames: a's reply did not go to it.
    const std::string frames = std::string("H\x01\x02\x03") + "S\x04";
    EXPECT_EQ(readBytes(*a, frames.size()), frames);
    EXPECT_EQ(readBytes(*b, frames.size()), frames);
}

TEST_F(TncServerTest, RefusesClientsBeyondTheLimitAndSaysSoWithinTheLineBound) {
    TncServerLimits limits;
    limits.MaxClients = 2;
    std::unique_ptr<TncServer> server = makeServer(platformSocketOps(), limits);
    ASSERT_FALSE(server->start(0, false));
    std::unique_ptr<Conn> a = connectTo("127.0.0.1", server->port());
    std::unique_ptr<Conn> b = connectTo("127.0.0.1", server->port());
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 2; }));

    // On the loopback address alone every client is this computer: the
    // limit per address does not apply, only the server's.
    for (int attempt = 0; attempt < 6; ++attempt) {
        std::unique_ptr<Conn> extra = connectTo("127.0.0.1", server->port());
        ASSERT_NE(extra, nullptr);
        EXPECT_TRUE(closedByServer(*extra));
    }
    // Two connected lines and three refusals make the window's five.
    EXPECT_EQ(rec.logged("refused: 2 clients already connected"), 3u);
    EXPECT_EQ(rec.monitored("refused: 2 clients already connected"), 3u);
    EXPECT_EQ(rec.ids().size(), 2u);
    EXPECT_EQ(server->clientCount(), 2u);
    EXPECT_THAT(rec.peers(), ::testing::Each(::testing::StartsWith("127.0.0.1:")));

    a.reset();
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 1; }));
    std::unique_ptr<Conn> later = connectTo("127.0.0.1", server->port());
    ASSERT_NE(later, nullptr);
    ASSERT_FALSE(later->write("in"));
    EXPECT_EQ(readBytes(*later, 7), "echo:in");
    EXPECT_EQ(rec.ids(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(rec.log().size(), 6u);  // listening and five client lines

    // A minute on, the rest is said in one line, in the log and the monitor.
    rec.Time.advance(60s);
    const std::string summary =
        "TEST clients from 127.0.0.1, not logged one by one within 1m0s: 3 refused, 1 disconnected, 1 connected";
    ASSERT_TRUE(eventually([&] { return rec.logged(summary) == 1; }));
    EXPECT_TRUE(eventually([&] { return rec.monitored(summary) == 1; }));
    // A new window says its first lines again.
    later.reset();
    EXPECT_TRUE(eventually([&] { return clientEvent(rec.log().back()) == "disconnected"; }));
}

// A program that connects and closes as fast as it can: whatever the rate,
// the log and the monitor get the first five lines and, each minute, one
// line with the rest counted.
TEST_F(TncServerTest, AConnectAndCloseFloodCostsABoundedNumberOfLines) {
    std::unique_ptr<TncServer> server = makeServer(faultyOps());
    ASSERT_FALSE(server->start(0, false));
    constexpr size_t kFlood = 2000;
    // Then one more client, answered only once the server thread has
    // taken every connection before it (tried again while the server is
    // full), and which leaves in turn.
    size_t connections = kFlood;
    auto flood = [&] {
        for (size_t i = 0; i < kFlood; ++i) {
            std::unique_ptr<Conn> c = connectTo("127.0.0.1", server->port());
            ASSERT_NE(c, nullptr);
        }
        std::unique_ptr<Conn> last;
        ASSERT_TRUE(eventually([&] {
            ++connections;
            last = connectTo("127.0.0.1", server->port());
            return last != nullptr && !last->write("last") && readBytes(*last, 9) == "echo:last";
        }));
        last.reset();
        ASSERT_TRUE(eventually([&] { return rec.SessionsEnded == rec.ids().size(); }));
    };
    // Every connection in one window, said one by one or counted in its
    // summary: connected and then disconnected or dropped, or refused
    // while the server still held eight that had not yet been seen to go.
    auto expectAllTold = [&](const std::string& summary) {
        size_t connected = 0, gone = 0, refused = 0;
        for (const std::string& line : rec.log()) {
            const std::string event = clientEvent(line);
            connected += event == "connected" ? 1 : 0;
            gone += event == "disconnected" || event.rfind("dropped: ", 0) == 0 ? 1 : 0;
            refused += event.rfind("refused: ", 0) == 0 ? 1 : 0;
        }
        const std::regex count("([0-9]+) (connected|disconnected|dropped|refused)");
        for (auto it = std::sregex_iterator(summary.begin(), summary.end(), count); it != std::sregex_iterator(); ++it) {
            const size_t n = std::stoul((*it)[1]);
            const std::string kind = (*it)[2];
            (kind == "connected" ? connected : kind == "refused" ? refused : gone) += n;
        }
        EXPECT_EQ(connected + refused, connections) << summary;
        EXPECT_EQ(gone, connected) << summary;
        EXPECT_EQ(connected, rec.ids().size()) << summary;
    };

    flood();
    // The listening line and the window's five.
    EXPECT_EQ(rec.log().size(), 6u);
    EXPECT_EQ(rec.monitor().size(), 6u);
    rec.Time.advance(60s);
    ASSERT_TRUE(eventually([&] { return rec.logged("TEST clients from 127.0.0.1") == 1; }));
    const std::string summary = rec.log().back();
    EXPECT_THAT(summary, StartsWith("TEST clients from 127.0.0.1, not logged one by one within 1m0s: "));
    expectAllTold(summary);
    std::printf("%zu connect-and-close connections: %zu log lines, %zu monitor lines\n", kFlood, rec.log().size(),
                rec.monitor().size());
    EXPECT_EQ(rec.monitor().size(), 7u);
}

// The server never ends a connection for being quiet: a client that only
// listens, for a day, still gets every frame. Keep-alive, set on every
// accepted connection, is what finds a peer that vanished.
TEST_F(TncServerTest, ASilentClientKeepsItsConnectionWhileKeepAliveLooksForVanishedPeers) {
    std::unique_ptr<TncServer> server = makeServer(faultyOps());
    ASSERT_FALSE(server->start(0, false));
    std::unique_ptr<Conn> listener = connectTo("127.0.0.1", server->port());
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 1; }));
    {
        std::lock_guard<std::mutex> lock(fault.KeepAliveMu);
        EXPECT_EQ(fault.KeepAlives, (std::vector<std::array<int, 3>>{
                                        {kTncKeepAliveIdleSeconds, kTncKeepAliveIntervalSeconds, kTncKeepAliveProbes}}));
    }
    EXPECT_GE(kTncKeepAliveIdleSeconds, 60);
    EXPECT_GE(kTncKeepAliveIntervalSeconds, 60);

    for (uint8_t hour = 1; hour <= 24; ++hour) {
        rec.Time.advance(1h);
        server->publish(HeardFrame{Bytes{hour}, false});
        EXPECT_EQ(readBytes(*listener, 2), std::string("H") + static_cast<char>(hour));
    }
    EXPECT_EQ(server->clientCount(), 1u);
    EXPECT_EQ(rec.logged("disconnected") + rec.logged("dropped"), 0u);

    // Without keep-alive a client is still served, and the log says what
    // is missing.
    fault.KeepAliveFails = true;
    std::unique_ptr<Conn> other = connectTo("127.0.0.1", server->port());
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 2; }));
    EXPECT_TRUE(eventually([&] {
        return rec.logged(": a vanished peer may go unnoticed: keep-alive not set: option not supported") == 1;
    }));
    ASSERT_FALSE(other->write("ok"));
    EXPECT_EQ(readBytes(*other, 7), "echo:ok");
}

TEST_F(TncServerTest, DropsAClientThatStopsReadingWhileAnotherKeepsUp) {
    TncServerLimits limits;
    limits.MaxBacklog = 16 * 1024;
    std::unique_ptr<TncServer> server = makeServer(platformSocketOps(), limits);
    ASSERT_FALSE(server->start(0, false));
    std::unique_ptr<Conn> stalled = connectTo("127.0.0.1", server->port());
    std::unique_ptr<Conn> reader = connectTo("127.0.0.1", server->port());
    ASSERT_TRUE(stalled && reader);
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 2; }));

    std::atomic<size_t> received{0};
    std::thread reading([&] {
        reader->setDeadline(std::chrono::steady_clock::now() + 60s);
        char buf[65536];
        for (;;) {
            Result<size_t> n = reader->read(buf, sizeof buf);
            if (!n.ok()) return;
            received += n.Value;
        }
    });
    // The stalled client's socket buffers take megabytes before its backlog
    // grows, so frames go out in batches the reader must keep up with.
    const HeardFrame frame{Bytes(1000, 0x55), false};
    const size_t delivered = frame.Frame.size() + 1;
    size_t published = 0;
    bool keptUp = true;
    while (keptUp && rec.logged("dropped: not reading") == 0 && published < 200000) {
        for (int i = 0; i < 64; ++i) server->publish(frame);
        published += 64;
        keptUp = eventually([&] { return received.load() == published * delivered; });
    }
    EXPECT_TRUE(keptUp);
    EXPECT_TRUE(eventually([&] { return server->clientCount() == 1; }));
    server->publish(frame);
    EXPECT_TRUE(eventually([&] { return received.load() == (published + 1) * delivered; }));
    EXPECT_EQ(rec.logged("dropped: not reading"), 1u);
    std::vector<std::string> monitor = rec.monitor();
    EXPECT_THAT(clientEvent(monitor.back()), StartsWith("dropped: not reading: "));
    EXPECT_TRUE(closedByServer(*stalled));

    server->stop();
    reading.join();
}

TEST_F(TncServerTest, AClientThatLeavesOrBreaksItsStreamCostsOnlyItself) {
    struct Case {
        const char* what;
        const char* sends;
        bool closes;  // the client goes away after sending
        Matcher<std::string> event;
    } cases[] = {
        // The reply to the half frame may meet the closed socket and reset it.
        {"leaves mid-frame", "half a fr", true, AnyOf(Eq("disconnected"), StartsWith("dropped: "))},
        {"breaks its stream", "garXage", false, Eq("dropped: lost the frame boundaries")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder fresh;
        TncServer server(platformSocketOps(), "TEST", fresh.hooks());
        fresh.Watched = &server;
        ASSERT_FALSE(server.start(0, false));
        std::unique_ptr<Conn> leaving = connectTo("127.0.0.1", server.port());
        std::unique_ptr<Conn> staying = connectTo("127.0.0.1", server.port());
        ASSERT_TRUE(leaving && staying);
        ASSERT_TRUE(eventually([&] { return server.clientCount() == 2; }));

        ASSERT_FALSE(leaving->write(c.sends));
        if (c.closes) leaving.reset();
        ASSERT_TRUE(eventually([&] { return server.clientCount() == 1; }));
        if (!c.closes) {
            EXPECT_TRUE(closedByServer(*leaving));
        }
        std::vector<std::string> monitor = fresh.monitor();
        ASSERT_EQ(monitor.size(), 4u);  // listening, two connected, one gone
        EXPECT_THAT(clientEvent(monitor.back()), c.event);
        EXPECT_EQ(fresh.log(), monitor);
        EXPECT_TRUE(fresh.changedTo(1));

        server.publish(HeardFrame{Bytes{7}, false});
        EXPECT_EQ(readBytes(*staying, 2), "H\x07");
        ASSERT_FALSE(staying->write("ok"));
        EXPECT_EQ(readBytes(*staying, 7), "echo:ok");
    }
}

TEST_F(TncServerTest, StopClosesEveryClientAtOnceAndIsIdempotent) {
    std::unique_ptr<TncServer> server = makeServer(platformSocketOps());
    ASSERT_FALSE(server->start(0, false));
    std::unique_ptr<Conn> a = connectTo("127.0.0.1", server->port());
    std::unique_ptr<Conn> b = connectTo("127.0.0.1", server->port());
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 2; }));
    // a is mid-frame and reads nothing: neither may hold up the stop.
    ASSERT_FALSE(a->write("half"));
    server->publish(HeardFrame{Bytes(4000, 1), false});

    std::future<void> stopped = std::async(std::launch::async, [&] { server->stop(); });
    ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(closedByServer(*a));
    EXPECT_TRUE(closedByServer(*b));
    EXPECT_EQ(server->clientCount(), 0u);
    EXPECT_EQ(server->port(), 0);
    EXPECT_TRUE(rec.changedTo(0));
    EXPECT_EQ(rec.logged("disconnected: server stopped"), 2u);
    EXPECT_EQ(rec.log().back(), "TEST server stopped");

    size_t lines = rec.log().size();
    server->stop();
    server->publish(HeardFrame{Bytes{1}, false});
    EXPECT_EQ(rec.log().size(), lines);

    // Started again, it numbers its clients on.
    ASSERT_FALSE(server->start(0, false));
    std::unique_ptr<Conn> c = connectTo("127.0.0.1", server->port());
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 1; }));
    EXPECT_EQ(rec.ids().back(), 3u);
    server.reset();
    EXPECT_TRUE(closedByServer(*c));
}

TEST_F(TncServerTest, AFailedAcceptIsLoggedOnceAndTheServerCarriesOn) {
    std::unique_ptr<TncServer> server = makeServer(faultyOps());
    ASSERT_FALSE(server->start(0, false));
    fault.AcceptFailures = 3;
    std::unique_ptr<Conn> conn = connectTo("127.0.0.1", server->port());
    ASSERT_NE(conn, nullptr);
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 1; }));
    EXPECT_EQ(rec.logged("TEST server cannot accept a connection: too many open files"), 1u);
    ASSERT_FALSE(conn->write("x1"));
    EXPECT_EQ(readBytes(*conn, 7), "echo:x1");
}

TEST_F(TncServerTest, AFailedWaitEndsTheServerWithItsReason) {
    std::unique_ptr<TncServer> server = makeServer(faultyOps());
    ASSERT_FALSE(server->start(0, false));
    std::unique_ptr<Conn> conn = connectTo("127.0.0.1", server->port());
    ASSERT_NE(conn, nullptr);
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 1; }));

    fault.WaitFails = true;
    server->publish(HeardFrame{Bytes{1}, false});
    EXPECT_TRUE(closedByServer(*conn));
    ASSERT_TRUE(eventually([&] { return rec.logged("TEST server stopped: bad file descriptor") == 1; }));
    // The monitor hears of it just after the log, on the server's thread.
    ASSERT_TRUE(eventually([&] {
        const std::vector<std::string> m = rec.monitor();
        return !m.empty() && m.back() == "TEST server stopped: bad file descriptor";
    }));
    EXPECT_EQ(server->clientCount(), 0u);
    EXPECT_EQ(server->port(), 0);
    EXPECT_TRUE(rec.changedTo(0));
    EXPECT_TRUE(server->start(0, false).failed());

    fault.WaitFails = false;
    server->stop();
    ASSERT_FALSE(server->start(0, false));
    conn = connectTo("127.0.0.1", server->port());
    ASSERT_NE(conn, nullptr);
    ASSERT_FALSE(conn->write("back"));
    EXPECT_EQ(readBytes(*conn, 9), "echo:back");
    server.reset();
    EXPECT_EQ(fault.Opened.load(), fault.Closed.load());
}

TEST_F(TncServerTest, FramesBeyondTheQueueBoundAreCountedNotKept) {
    TncServerLimits limits;
    limits.MaxQueuedFrames = 4;
    std::unique_ptr<TncServer> server = makeServer(platformSocketOps(), limits);
    // The monitor holds the server thread up on the first connection.
    std::mutex mu;
    std::condition_variable cv;
    bool held = false, released = false;
    rec.BlockMonitor = [&](const std::string& line) {
        if (line.find(" connected") == std::string::npos) return;
        std::unique_lock<std::mutex> lock(mu);
        if (held) return;
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    };
    ASSERT_FALSE(server->start(0, false));
    std::unique_ptr<Conn> conn = connectTo("127.0.0.1", server->port());
    ASSERT_NE(conn, nullptr);
    {
        std::unique_lock<std::mutex> lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return held; }));
    }
    for (uint8_t i = 1; i <= 6; ++i) server->publish(HeardFrame{Bytes{i}, false});
    {
        std::lock_guard<std::mutex> lock(mu);
        released = true;
    }
    cv.notify_all();
    EXPECT_EQ(readBytes(*conn, 8), std::string("H\x01H\x02H\x03H\x04"));
    EXPECT_TRUE(eventually([&] { return rec.logged("TEST server fell behind: 2 frames not passed to its clients") == 1; }));
    server->publish(HeardFrame{Bytes{9}, false});
    EXPECT_EQ(readBytes(*conn, 2), "H\x09");
    // The server thread's last lines reach the hook, whose locks and flags
    // live only as long as this test.
    server.reset();
}

}  // namespace
}  // namespace qav
