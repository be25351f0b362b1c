#pragma once
// Loopback networking for the TCP interfaces' tests: a free port, a
// connection to a server, reads of an exact size, and polling for what a
// server thread does in its own time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "common/format.h"
#include "station/net/socket_ops.h"
#include "station/net/tcp_conn.h"

namespace qav::tnc_test {

// A loopback port the system just gave out and took back, so nothing
// listens on it now.
inline uint16_t freeLoopbackPort() {
    const SocketOps& ops = platformSocketOps();
    SocketHandle h = 0;
    std::string err;
    EXPECT_TRUE(ops.Open(&h, &err)) << err;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    uint16_t port = 0;
    EXPECT_TRUE(ops.Listen(h, loopback, 0, &port, &err)) << err;
    ops.Close(h);
    return port;
}

// Polls pred until it holds, for at most a few seconds of real time.
template <class Pred>
bool eventually(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::unique_ptr<Conn> connectTo(const char* ip, uint16_t port) {
    Result<std::unique_ptr<Conn>> conn = dialTCP(format("%s:%u", ip, port), std::chrono::seconds(2));
    return conn.ok() ? std::move(conn.Value) : nullptr;
}

// Exactly n bytes, or what came before a read failed.
inline std::string readBytes(Conn& conn, size_t n) {
    conn.setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    std::string got;
    char buf[4096];
    while (got.size() < n) {
        Result<size_t> r = conn.read(buf, std::min(sizeof buf, n - got.size()));
        if (!r.ok()) break;
        got.append(buf, r.Value);
    }
    return got;
}

}  // namespace qav::tnc_test
