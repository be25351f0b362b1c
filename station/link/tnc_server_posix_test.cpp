// Clients from more than one address, which takes binding the client's
// end of the connection to a loopback address of its own (127.0.0.2,
// 127.0.0.3), and a server that listens on every address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/fake_clock.h"
#include "station/fake_events.h"
#include "station/link/tnc_server.h"
#include "station/link/tnc_test_net.h"

namespace qav {
namespace {

using tnc_test::eventually;

// Sends nothing of its own accord: it accepts whatever arrives without a reply and passes each
// frame on unchanged. So all that a client of these tests can read is a published frame or the end
// of its connection.
class Quiet final : public TncSession {
public:
    bool received(ByteView, Bytes&, std::string&) override { return true; }
    Bytes deliver(const HeardFrame& frame) override { return frame.Frame; }
};

// A blocking connection from `from` to 127.0.0.1:port; closed with the object.
class BoundClient {
public:
    // Binding before connecting fixes the source address the server sees; the local port stays 0,
    // so the system picks a free one. A failed step is not reported here but leaves connected_
    // false, which the tests check.
    BoundClient(const char* from, uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
        // Bounds each read to ten seconds, so a server that neither sends nor closes cannot hang
        // the test.
        timeval tv{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~BoundClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns its descriptor; a copy would close it a second time.
    BoundClient(const BoundClient&) = delete;
    BoundClient& operator=(const BoundClient&) = delete;

    // True for a refused client as well: the server accepts the connection first and then closes
    // it, so a refusal shows in read, not here.
    bool connected() const { return connected_; }
    // The next bytes, or "" once the server closed the connection.
    std::string read() {
        char buf[256];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

private:
    int fd_;
    bool connected_ = false;
};

class TncServerAddressTest : public ::testing::Test {
protected:
    std::unique_ptr<TncServer> start(TncServerLimits limits, ClientAllowList allow = {}) {
        TncServerHooks h;
        h.Events = &told;
        h.Time = &clock;
        h.NewSession = [](uint32_t, const std::string&, ClientLog) { return std::make_unique<Quiet>(); };
        auto server = std::make_unique<TncServer>(platformSocketOps(), "TEST", h, limits);
        EXPECT_FALSE(server->start(0, true, std::move(allow)));
        return server;
    }
    // Each of clients is served: a published frame reaches it.
    static void expectServed(TncServer& server, std::initializer_list<BoundClient*> clients) {
        // Callers wait for clientCount first, because a frame goes only to clients the server has
        // already taken in, and connect can return before that.
        server.publish(HeardFrame{Bytes{'h', 'i'}, false});
        for (BoundClient* c : clients) EXPECT_EQ(c->read(), "hi");
    }

    // Both outlive the server, which is a local of each test: its thread uses them until its
    // destructor has stopped it.
    FakeEvents told;
    FakeClock clock;
};

TEST_F(TncServerAddressTest, IdleClientsFromOneAddressCannotLockOutAnother) {
    TncServerLimits limits;
    // MaxPerAddress stays 0, which means half of MaxClients: 4 / 2 = 2.
    limits.MaxClients = 4;  // two from one address
    std::unique_ptr<TncServer> server = start(limits);
    std::vector<std::unique_ptr<BoundClient>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(std::make_unique<BoundClient>("127.0.0.2", server->port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    ASSERT_TRUE(eventually([&] { return told.logged("refused") == 3; }));
    // Two connected and three refused make five lines, just what one window allows, so none is
    // held back for a summary.
    EXPECT_EQ(told.logged("TEST client 127.0.0.2:"), 5u);
    EXPECT_EQ(told.logged("refused: 2 clients already connected from 127.0.0.2"), 3u);
    EXPECT_EQ(server->clientCount(), 2u);
    // The connections were made one after another, so the first two got the places and the last
    // three were turned away.
    for (int i = 2; i < 5; ++i) EXPECT_EQ(idle[i]->read(), "") << i;

    // One client from each of two other addresses fills the remaining places: 2 + 1 + 1 = 4.
    BoundClient other("127.0.0.3", server->port()), local("127.0.0.1", server->port());
    ASSERT_TRUE(other.connected() && local.connected());
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 4; }));
    expectServed(*server, {&other, idle[0].get(), idle[1].get(), &local});
    // Full now: the server's own limit.
    BoundClient late("127.0.0.4", server->port());
    EXPECT_EQ(late.read(), "");
    EXPECT_EQ(told.logged("TEST client 127.0.0.4:"), 1u);
    EXPECT_TRUE(eventually([&] { return told.logged("refused: 4 clients already connected") == 1; }));
}

TEST_F(TncServerAddressTest, OnlyAllowedAddressesAndThisComputerMayConnect) {
    // The default limits allow 8 clients, 4 per address, more than this test keeps connected, so
    // only the list can refuse one.
    std::unique_ptr<TncServer> server = start(TncServerLimits(), parseAllowList("127.0.0.3, 127.0.1.0/24").List);
    BoundClient stranger("127.0.0.2", server->port());
    ASSERT_TRUE(stranger.connected());
    EXPECT_EQ(stranger.read(), "");
    EXPECT_TRUE(eventually([&] {
        return told.logged("refused: its address is not in the list of addresses allowed to connect") == 1;
    }));
    EXPECT_EQ(told.monitored("TEST client 127.0.0.2:"), 1u);

    BoundClient listed("127.0.0.3", server->port()), inPrefix("127.0.1.9", server->port()),
        local("127.0.0.1", server->port());
    ASSERT_TRUE(listed.connected() && inPrefix.connected() && local.connected());
    ASSERT_TRUE(eventually([&] { return server->clientCount() == 3; }));
    expectServed(*server, {&listed, &inPrefix, &local});

    // A stranger retrying in a loop gets five lines, then one a minute.
    for (int i = 0; i < 50; ++i) {
        BoundClient again("127.0.0.2", server->port());
        // Waiting for the close means each attempt has been refused before the next begins.
        EXPECT_EQ(again.read(), "");
    }
    // The first refusal and these 50 make 51: five are said and 46 counted for the summary.
    EXPECT_EQ(told.logged("TEST client 127.0.0.2:"), 5u);
    // The fake clock moves only here, so every refusal above fell in one window, which this ends.
    clock.advance(std::chrono::minutes(1));
    EXPECT_TRUE(eventually([&] {
        return told.logged("TEST clients from 127.0.0.2, not logged one by one within 1m0s: 46 refused") == 1;
    }));
}

// The platform's keep-alive: on, with the times asked for.
TEST(SocketKeepAlive, SetsTheTimesAskedFor) {
    const SocketOps& ops = platformSocketOps();
    SocketHandle h = 0;
    std::string err;
    ASSERT_TRUE(ops.Open(&h, &err)) << err;
    // The values of the server's own constants: 300 idle seconds and 5 probes 60 seconds apart
    // give up on a vanished peer after about 600 seconds.
    ASSERT_TRUE(ops.KeepAlive(h, 300, 60, 5, &err)) << err;
    auto option = [&](int level, int name) {
        // Starts at a value no check expects, so a failed getsockopt cannot pass for a match.
        int v = -1;
        socklen_t len = sizeof v;
        EXPECT_EQ(::getsockopt(static_cast<int>(h), level, name, &v, &len), 0);
        return v;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 300);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 60);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 5);
    ops.Close(h);
}

}  // namespace
}  // namespace qav
