#include "station/net/tcp_conn.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "station/net/socket_ops.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

// A socket whose every call answers from a script: one step a call, then
// Done with everything asked for. The table's calls cannot carry state, so
// they reach the one scripted socket through a pointer.
struct Step {
    SocketStatus Status = SocketStatus::Done;
    std::string Bytes;      // a receive's bytes; a send moves this many (all when empty)
    std::string SysError;
};

struct ScriptedSocket {
    bool OpenFails = false;
    SocketStatus ConnectStatus = SocketStatus::Done;
    SocketStatus AwaitStatus = SocketStatus::Done;
    std::deque<Step> Waits, Sends, Receives;

    int Opens = 0, Closes = 0;
    std::vector<int> ConnectWaits, WaitLimits;
    std::string Sent;
};

ScriptedSocket* scripted = nullptr;

Step next(std::deque<Step>& steps) {
    if (steps.empty()) return Step();
    Step s = std::move(steps.front());
    steps.pop_front();
    return s;
}

SocketStatus answer(const Step& s, std::string* sysError) {
    *sysError = s.SysError;
    return s.Status;
}

const SocketOps kScriptedOps{
    [](SocketHandle* handle, std::string* sysError) {
        if (scripted->OpenFails) {
            *sysError = "no sockets left";
            return false;
        }
        ++scripted->Opens;
        *handle = 7;
        return true;
    },
    [](SocketHandle) { ++scripted->Closes; },
    [](SocketHandle, const uint8_t ip[4], uint16_t port, std::string* sysError) {
        EXPECT_EQ(ip[0], 127);
        EXPECT_EQ(ip[3], 1);
        EXPECT_EQ(port, 4541);
        *sysError = "connection refused";
        return scripted->ConnectStatus;
    },
    [](SocketHandle, int ms, std::string* sysError) {
        scripted->ConnectWaits.push_back(ms);
        *sysError = "connection refused";
        return scripted->AwaitStatus;
    },
    [](SocketHandle, bool, int ms, std::string* sysError) {
        scripted->WaitLimits.push_back(ms);
        return answer(next(scripted->Waits), sysError);
    },
    [](SocketHandle, const char* data, size_t size, size_t* sent, std::string* sysError) {
        Step s = next(scripted->Sends);
        *sent = s.Bytes.empty() ? size : std::min(size, s.Bytes.size());
        if (s.Status == SocketStatus::Done) scripted->Sent.append(data, *sent);
        return answer(s, sysError);
    },
    [](SocketHandle, char* buf, size_t size, size_t* received, std::string* sysError) {
        Step s = next(scripted->Receives);
        *received = std::min(size, s.Bytes.size());
        std::copy(s.Bytes.begin(), s.Bytes.begin() + static_cast<std::ptrdiff_t>(*received), buf);
        return answer(s, sysError);
    },
};

class TCPConn : public ::testing::Test {
protected:
    TCPConn() { scripted = &socket; }
    ~TCPConn() override { scripted = nullptr; }

    std::unique_ptr<Conn> dial() {
        Result<std::unique_ptr<Conn>> conn = dialTCPWith(kScriptedOps, "127.0.0.1:4541", 150ms);
        EXPECT_TRUE(conn.ok()) << conn.Err.message();
        return conn.ok() ? std::move(conn.Value) : nullptr;
    }

    ScriptedSocket socket;
};

TEST_F(TCPConn, DialReportsEachOutcomeAndClosesWhatItOpened) {
    struct Case {
        const char* what;
        std::string address;
        bool openFails;
        SocketStatus connect, await;
        const char* err;  // nullptr: connected
        int opens;
        std::vector<int> connectWaits;
    } cases[] = {
        {"connected at once", "127.0.0.1:4541", false, SocketStatus::Done, SocketStatus::Failed, nullptr, 1, {}},
        {"connected after a wait", "127.0.0.1:4541", false, SocketStatus::Again, SocketStatus::Done, nullptr, 1, {150}},
        {"not an address", "localhost:4541", false, SocketStatus::Done, SocketStatus::Done,
         "dial tcp localhost:4541: invalid address", 0, {}},
        {"port zero", "127.0.0.1:0", false, SocketStatus::Done, SocketStatus::Done,
         "dial tcp 127.0.0.1:0: invalid address", 0, {}},
        {"no socket", "127.0.0.1:4541", true, SocketStatus::Done, SocketStatus::Done,
         "dial tcp 127.0.0.1:4541: no sockets left", 0, {}},
        {"refused at once", "127.0.0.1:4541", false, SocketStatus::Failed, SocketStatus::Done,
         "dial tcp 127.0.0.1:4541: connection refused", 1, {}},
        {"refused after a wait", "127.0.0.1:4541", false, SocketStatus::Again, SocketStatus::Failed,
         "dial tcp 127.0.0.1:4541: connection refused", 1, {150}},
        {"no answer in time", "127.0.0.1:4541", false, SocketStatus::Again, SocketStatus::TimedOut,
         "dial tcp 127.0.0.1:4541: i/o timeout", 1, {150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        socket = ScriptedSocket();
        socket.OpenFails = c.openFails;
        socket.ConnectStatus = c.connect;
        socket.AwaitStatus = c.await;
        {
            Result<std::unique_ptr<Conn>> conn = dialTCPWith(kScriptedOps, c.address, 150ms);
            EXPECT_EQ(conn.ok() ? "" : conn.Err.message(), c.err != nullptr ? c.err : "");
        }
        EXPECT_EQ(socket.Opens, c.opens);
        EXPECT_EQ(socket.Closes, c.opens);
        EXPECT_EQ(socket.ConnectWaits, c.connectWaits);
    }
}

TEST_F(TCPConn, TransfersGoOnThroughShortMovesAndRetriesWithinTheDeadline) {
    std::unique_ptr<Conn> conn = dial();
    ASSERT_NE(conn, nullptr);
    socket.Sends = {{SocketStatus::Again}, {SocketStatus::Done, "x"}, {SocketStatus::Again}, {SocketStatus::Done, "xx"}};
    ASSERT_FALSE(conn->write("T 1\n"));
    EXPECT_EQ(socket.Sent, "T 1\n");
    // No deadline set yet: every wait is without limit.
    EXPECT_EQ(socket.WaitLimits, std::vector<int>(5, -1));

    conn->setDeadline(std::chrono::steady_clock::now() - 1s);
    socket.WaitLimits.clear();
    socket.Receives = {{SocketStatus::Again}, {SocketStatus::Done, "RPRT 0\n"}};
    char buf[16];
    Result<size_t> n = conn->read(buf, sizeof buf);
    ASSERT_TRUE(n.ok()) << n.Err.message();
    EXPECT_EQ(std::string(buf, n.Value), "RPRT 0\n");
    // A deadline that has passed leaves nothing to wait.
    EXPECT_EQ(socket.WaitLimits, (std::vector<int>{0, 0}));
}

TEST_F(TCPConn, TransferFailuresNameTheOperationAndTheReason) {
    struct Case {
        const char* what;
        bool write;
        Step wait, transfer;
        const char* err;
    } cases[] = {
        {"write times out", true, {SocketStatus::TimedOut}, {}, "write tcp 127.0.0.1:4541: i/o timeout"},
        {"read times out", false, {SocketStatus::TimedOut}, {}, "read tcp 127.0.0.1:4541: i/o timeout"},
        {"wait fails", false, {SocketStatus::Failed, "", "bad descriptor"}, {},
         "read tcp 127.0.0.1:4541: bad descriptor"},
        {"send fails", true, {}, {SocketStatus::Failed, "", "broken pipe"}, "write tcp 127.0.0.1:4541: broken pipe"},
        {"receive fails", false, {}, {SocketStatus::Failed, "", "connection reset"},
         "read tcp 127.0.0.1:4541: connection reset"},
        {"peer closed", false, {}, {SocketStatus::Done, ""}, "read tcp 127.0.0.1:4541: connection closed by peer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        socket = ScriptedSocket();
        std::unique_ptr<Conn> conn = dial();
        ASSERT_NE(conn, nullptr);
        socket.Waits = {c.wait};
        (c.write ? socket.Sends : socket.Receives) = {c.transfer};
        char buf[16];
        Error err = c.write ? conn->write("T 0\n") : conn->read(buf, sizeof buf).Err;
        EXPECT_EQ(err.message(), c.err);
        conn.reset();
        EXPECT_EQ(socket.Closes, 1);
    }
}

}  // namespace
}  // namespace qav
