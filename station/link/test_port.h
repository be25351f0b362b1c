#pragma once
// A loopback port for a test's server: one the system just gave out and
// took back, so nothing listens on it now.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "station/ptt/socket_ops.h"

namespace qav {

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

}  // namespace qav
