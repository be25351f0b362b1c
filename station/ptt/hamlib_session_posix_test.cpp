// The PTT exchange against Debian's real rigctld and the TCP client against
// real loopback sockets.

#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/format.h"
#include "station/net/tcp_conn.h"
#include "station/ptt/hamlib_session.h"
#include "station/ptt/real_rigctld_posix.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Skips its tests when no rigctld is found: GTEST_SKIP in SetUp keeps the test body from running
// with an empty program path.
class RealRigctld : public ::testing::Test {
protected:
    void SetUp() override {
        program = findInPath("rigctld");
        if (program.empty()) GTEST_SKIP() << "rigctld is not installed (Debian package libhamlib-utils)";
    }
    std::string program;
};

TEST_F(RealRigctld, KeysAndReleases) {
    Rigctld daemon(program, true);
    Result<std::unique_ptr<Conn>> conn = daemon.connect();
    ASSERT_TRUE(conn.ok()) << conn.Err.message();
    // A second connection asks the daemon itself for the PTT state, so the checks do not rest on
    // the session's own replies and still work after Close has dropped the session's connection.
    Result<std::unique_ptr<Conn>> probe = daemon.connect();
    ASSERT_TRUE(probe.ok()) << probe.Err.message();

    // No process is handed over: Close ends the connection, while the daemon stays with the test.
    HamlibSession session(nullptr, std::move(conn.Value));
    ASSERT_FALSE(session.PTTTimeout(true, 2s));
    EXPECT_EQ(pttState(probe.Value.get()), "1\n");
    ASSERT_FALSE(session.PTTTimeout(false, 2s));
    EXPECT_EQ(pttState(probe.Value.get()), "0\n");
    ASSERT_FALSE(session.PTTTimeout(true, 0s));
    ASSERT_FALSE(session.PTTTimeout(false, 0s));

    // A session closed while keyed leaves the rig released.
    ASSERT_FALSE(session.PTTTimeout(true, 2s));
    ASSERT_EQ(pttState(probe.Value.get()), "1\n");
    session.Close();
    EXPECT_EQ(pttState(probe.Value.get()), "0\n");
}

TEST_F(RealRigctld, RefusesWithoutPTTType) {
    Rigctld daemon(program, false);
    Result<std::unique_ptr<Conn>> conn = daemon.connect();
    ASSERT_TRUE(conn.ok()) << conn.Err.message();
    HamlibSession session(nullptr, std::move(conn.Value));
    // A refused "T 1" still marks the rig as possibly keyed and a refused "T 0" does not clear
    // that, so the destructor sends one more "T 0".
    EXPECT_EQ(session.PTTTimeout(true, 2s).message(), "Hamlib returned RPRT -1");
    EXPECT_EQ(session.PTTTimeout(false, 2s).message(), "Hamlib returned RPRT -1");
}

TEST(TCPClient, DialErrors) {
    int port = freePort();
    Result<std::unique_ptr<Conn>> refused = dialTCP(format("127.0.0.1:%d", port), 150ms);
    EXPECT_EQ(refused.Err.message(), format("dial tcp 127.0.0.1:%d: Connection refused", port));

    // In order: a host name, no port, three address parts, a part above 255, ports just outside 1
    // to 65535, a port that is no number, and nothing.
    for (const char* bad : {"localhost:4541", "127.0.0.1", "127.0.0:4541", "127.0.0.256:4541", "127.0.0.1:0",
                            "127.0.0.1:65536", "127.0.0.1:x", ""}) {
        EXPECT_EQ(dialTCP(bad, 150ms).Err.message(), format("dial tcp %s: invalid address", bad));
    }
}

// A listener that never accepts fills its queue; further connects then go
// unanswered and must give up at their time-out.
TEST(TCPClient, DialTimesOut) {
    Listener full(0);
    // Keeps the successful connections open while the queue fills.
    std::vector<std::unique_ptr<Conn>> queued;
    Error last;
    for (int i = 0; i < 16 && !last; ++i) {
        Result<std::unique_ptr<Conn>> conn = dialTCP(full.address(), 150ms);
        if (conn.ok()) queued.push_back(std::move(conn.Value));
        else last = conn.Err;
    }
    EXPECT_EQ(last.message(), "dial tcp " + full.address() + ": i/o timeout");
}

TEST(TCPClient, PeerThatNeverAnswersHitsTheDeadline) {
    Listener listener;
    Result<std::unique_ptr<Conn>> conn = dialTCP(listener.address(), 150ms);
    ASSERT_TRUE(conn.ok()) << conn.Err.message();
    HamlibSession session(nullptr, std::move(conn.Value));
    // Nothing calls accept, so the command goes out and the read runs into the 300ms. The rig then
    // counts as keyed, so the destructor's release waits its own 2 seconds as well.
    Error err = session.PTTTimeout(true, 300ms);
    EXPECT_EQ(err.message(), "read tcp " + listener.address() + ": i/o timeout");
}

TEST(TCPClient, PeerClosingEndsTheRead) {
    Listener listener;
    Result<std::unique_ptr<Conn>> conn = dialTCP(listener.address(), 150ms);
    ASSERT_TRUE(conn.ok()) << conn.Err.message();
    int peer = listener.accept();
    ASSERT_GE(peer, 0);
    // "banner\n" is 7 bytes and "RPRT" 4, hence 11. The unfinished last line must not pass for a
    // status when the peer stops sending.
    ASSERT_EQ(::write(peer, "banner\nRPRT", 11), 11);
    ::shutdown(peer, SHUT_WR);
    HamlibSession session(nullptr, std::move(conn.Value));
    EXPECT_EQ(session.PTTTimeout(true, 2s).message(), "read tcp " + listener.address() + ": connection closed by peer");
    char got[8] = {};
    // The peer has ended its sending side but can still read the 4 command bytes; the zeroed
    // buffer supplies the terminator the string comparison needs.
    EXPECT_EQ(::read(peer, got, sizeof got), 4);
    EXPECT_STREQ(got, "T 1\n");
    ::close(peer);
}

}  // namespace
}  // namespace qav
