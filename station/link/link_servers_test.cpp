#include "station/link/link_servers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "common/fake_clock.h"
#include "common/format.h"
#include "station/fake_events.h"
#include "station/link/agw.h"
#include "station/link/tnc_test_net.h"
#include "station/link/tnc_test_frames.h"
#include "station/net/tcp_conn.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using tnc_test::eventually;
using tnc_test::freeLoopbackPort;
using tnc_test::uiFrame;

std::unique_ptr<Conn> connectTo(uint16_t port) {
    std::unique_ptr<Conn> conn = tnc_test::connectTo("127.0.0.1", port);
    EXPECT_NE(conn, nullptr);
    return conn;
}

Bytes readBytes(Conn& conn, size_t n) {
    const std::string got = tnc_test::readBytes(conn, n);
    return Bytes(got.begin(), got.end());
}

void write(Conn& conn, const Bytes& bytes) {
    ASSERT_FALSE(conn.write(std::string(bytes.begin(), bytes.end())));
}

// What the station behind the servers saw and was asked for.
class StationDouble {
public:
    LinkServerHooks hooks() {
        LinkServerHooks h;
        h.Time = &clock;
        h.Events = &told_;
        h.Transmit = [this](uint32_t client, Bytes frame, const KissParams& p) {
            std::lock_guard<std::mutex> lock(mu_);
            queued_.push_back(std::move(frame));
            clients_.push_back(client);
            params_.push_back(p);
            return Error();
        };
        h.Outstanding = [this](uint32_t client) {
            std::lock_guard<std::mutex> lock(mu_);
            return static_cast<size_t>(std::count(clients_.begin(), clients_.end(), client));
        };
        return h;
    }

    std::vector<Bytes> queued() const {
        std::lock_guard<std::mutex> lock(mu_);
        return queued_;
    }
    // The channel parameters and session of each frame queued.
    std::vector<KissParams> params() const {
        std::lock_guard<std::mutex> lock(mu_);
        return params_;
    }
    std::vector<uint32_t> clients() const {
        std::lock_guard<std::mutex> lock(mu_);
        return clients_;
    }
    size_t logged(const std::string& part) const { return told_.logged(part); }
    size_t monitored(const std::string& part) const { return told_.monitored(part); }

    FakeClock clock;

private:
    FakeEvents told_;
    mutable std::mutex mu_;
    std::vector<Bytes> queued_;
    std::vector<KissParams> params_;
    std::vector<uint32_t> clients_;
};

LinkConfig ports(uint16_t kiss, uint16_t agw) {
    LinkConfig c;
    c.KissPort = kiss;
    c.AgwPort = agw;
    return c;
}

TEST(LinkServers, OffByDefaultAndOnOnlyForTheConfiguredPorts) {
    StationDouble station;
    LinkServers servers(platformSocketOps(), station.hooks());
    servers.apply(LinkConfig());
    LinkStatus st = servers.status();
    EXPECT_FALSE(st.Kiss.Listening || st.Agw.Listening);
    EXPECT_EQ(st.Kiss.Port + st.Agw.Port, 0);
    EXPECT_EQ(station.logged("server"), 0u);

    const uint16_t kiss = freeLoopbackPort();
    servers.apply(ports(kiss, 0));
    st = servers.status();
    EXPECT_TRUE(st.Kiss.Listening);
    EXPECT_EQ(st.Kiss.Port, kiss);
    EXPECT_FALSE(st.Agw.Listening);
    EXPECT_FALSE(st.Network);
    EXPECT_EQ(station.monitored(format("KISS server listening on 127.0.0.1:%u", kiss)), 1u);

    servers.apply(LinkConfig());
    EXPECT_FALSE(servers.status().Kiss.Listening);
    EXPECT_EQ(station.monitored("KISS server stopped"), 1u);
}

TEST(LinkServers, APortInUseIsReportedAndTheOtherServerStillStarts) {
    StationDouble station;
    const SocketOps& ops = platformSocketOps();
    SocketHandle taken = 0;
    std::string err;
    ASSERT_TRUE(ops.Open(&taken, &err));
    const uint8_t loopback[4] = {127, 0, 0, 1};
    uint16_t busyPort = 0;
    ASSERT_TRUE(ops.Listen(taken, loopback, 0, &busyPort, &err)) << err;

    LinkServers servers(ops, station.hooks());
    const uint16_t agw = freeLoopbackPort();
    servers.apply(ports(busyPort, agw));
    LinkStatus st = servers.status();
    EXPECT_FALSE(st.Kiss.Listening);
    EXPECT_EQ(st.Kiss.Port, busyPort);
    EXPECT_FALSE(st.Kiss.Problem.empty());
    EXPECT_TRUE(st.Agw.Listening);
    const std::string line = format("KISS server not started on port %u: ", busyPort);
    EXPECT_EQ(station.logged(line), 1u);
    EXPECT_EQ(station.monitored(line), 1u);
    ops.Close(taken);
}

TEST(LinkServers, KissAndAgwClientsSendAndHear) {
    StationDouble station;
    LinkServers servers(platformSocketOps(), station.hooks());
    const uint16_t kissPort = freeLoopbackPort(), agwPort = freeLoopbackPort();
    servers.apply(ports(kissPort, agwPort));
    std::unique_ptr<Conn> kiss = connectTo(kissPort), agw = connectTo(agwPort);
    ASSERT_TRUE(kiss && agw);
    ASSERT_TRUE(eventually([&] { return servers.status().Kiss.Clients == 1 && servers.status().Agw.Clients == 1; }));

    // A persistence command and a KISS data frame, which carries the
    // session's persistence; a second KISS session's frame carries its own.
    std::unique_ptr<Conn> other = connectTo(kissPort);
    ASSERT_TRUE(other);
    const Bytes sent = uiFrame("N0CALL", "APRS", "WIDE1-1", "from kiss");
    write(*kiss, Bytes{kFend, 0x02, 200, kFend});
    write(*kiss, kissDataFrame(sent));
    ASSERT_TRUE(eventually([&] { return station.queued().size() == 1; }));
    write(*other, kissDataFrame(sent));
    ASSERT_TRUE(eventually([&] { return station.queued().size() == 2; }));
    EXPECT_EQ(station.queued()[0], sent);
    EXPECT_EQ(station.params()[0].Persistence, 200);
    EXPECT_EQ(station.params()[1].Persistence, KissParams().Persistence);
    EXPECT_NE(station.clients()[0], station.clients()[1]);

    // AGW: raw frames on, then a frame heard goes to both clients.
    AgwHeader rawOn;
    rawOn.DataKind = 'k';
    write(*agw, encodeAgw(rawOn, {}));
    const Bytes heard = uiFrame("K1ABC", "APQAV", "", "heard");
    // The 'k' must have been read before the frame is published.
    AgwHeader version;
    version.DataKind = 'R';
    write(*agw, encodeAgw(version, {}));
    ASSERT_EQ(readBytes(*agw, kAgwHeaderBytes + 8).size(), kAgwHeaderBytes + 8);
    servers.publish(heard, false);
    const Bytes kissExpected = kissDataFrame(heard);
    Bytes fromKiss = readBytes(*kiss, kissExpected.size());
    EXPECT_EQ(fromKiss, kissExpected);
    // The raw message: header, then the port byte and the frame.
    Bytes fromAgw = readBytes(*agw, kAgwHeaderBytes + 1 + heard.size());
    ASSERT_EQ(fromAgw.size(), kAgwHeaderBytes + 1 + heard.size());
    EXPECT_EQ(fromAgw[4], 'K');
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), fromAgw.begin() + kAgwHeaderBytes + 1));
}

// The bound is per address: a client that reconnects after its lines ran
// out does not start a new count, and the lines held back are counted in
// one line once the window has passed.
TEST(LinkServers, AClientSendingGarbageIsLoggedABoundedNumberOfTimesAcrossReconnects) {
    StationDouble station;
    LinkServers servers(platformSocketOps(), station.hooks());
    const uint16_t port = freeLoopbackPort();
    servers.apply(ports(port, 0));
    const int perWindow = TncServerLimits().Complaints.PerWindow;
    Bytes garbage;
    for (int i = 0; i < 2 * perWindow; ++i) {
        const Bytes frame = kissDataFrame(Bytes{'n', 'o', 't', ' ', 'a', 'x', '2', '5'});
        garbage.insert(garbage.end(), frame.begin(), frame.end());
    }
    const Bytes good = uiFrame("N0CALL", "CQ", "", "after");
    for (size_t round = 1; round <= 3; ++round) {
        std::unique_ptr<Conn> kiss = connectTo(port);
        ASSERT_TRUE(kiss);
        write(*kiss, garbage);
        // The good frame after the garbage shows all of it was read.
        write(*kiss, kissDataFrame(good));
        ASSERT_TRUE(eventually([&] { return station.queued().size() == round; }));
    }
    EXPECT_EQ(station.logged("KISS frame refused: not AX.25"), static_cast<size_t>(perWindow));
    EXPECT_EQ(station.monitored("KISS frame refused"), 0u);

    station.clock.advance(TncServerLimits().Complaints.Window);
    const std::string summary = format(
        "KISS clients from 127.0.0.1, not logged one by one within 10m0s: %d lines on what they sent", 5 * perWindow);
    ASSERT_TRUE(eventually([&] { return station.logged(summary) == 1; }));
    std::unique_ptr<Conn> kiss = connectTo(port);
    ASSERT_TRUE(kiss);
    write(*kiss, garbage);
    ASSERT_TRUE(eventually([&] {
        return station.logged("KISS frame refused: not AX.25") == static_cast<size_t>(2 * perWindow);
    }));
}

TEST(LinkServers, InvalidAllowedAddressesAreReportedAndLeftOut) {
    StationDouble station;
    LinkServers servers(platformSocketOps(), station.hooks());
    LinkConfig cfg = ports(freeLoopbackPort(), 0);
    cfg.ServerAllow = "192.168.1.20, 192.168.1, 10.0.0.0/33";
    servers.apply(cfg);
    EXPECT_TRUE(servers.status().Kiss.Listening);
    for (const char* entry : {"\"192.168.1\"", "\"10.0.0.0/33\""}) {
        const std::string line = std::string("server_allow: ") + entry +
                                 " is not an IPv4 address or prefix (such as 192.168.1.20 or 192.168.1.0/24); "
                                 "left out of the list";
        EXPECT_EQ(station.logged(line), 1u) << line;
        EXPECT_EQ(station.monitored(line), 1u) << line;
    }
    // This computer is let in by any list.
    std::unique_ptr<Conn> local = connectTo(servers.status().Kiss.Port);
    ASSERT_TRUE(local);
    EXPECT_TRUE(eventually([&] { return servers.status().Kiss.Clients == 1; }));
}

}  // namespace
}  // namespace qav
