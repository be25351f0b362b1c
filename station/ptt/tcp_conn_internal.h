#pragma once
// What the platform halves of the TCP client share.

#include <chrono>
#include <cstdint>
#include <string>

#include "common/error.h"

namespace qav {

constexpr const char* kTimeoutReason = "i/o timeout";
constexpr const char* kClosedReason = "connection closed by peer";

// "a.b.c.d:port" with a port from 1 to 65535.
bool parseIPv4Address(const std::string& address, uint8_t ip[4], uint16_t* port);

// Whole milliseconds until the deadline, rounded up; 0 once it has passed,
// -1 without a deadline.
int millisecondsLeft(bool hasDeadline, std::chrono::steady_clock::time_point deadline);

// "<op> tcp <address>: <reason>"
Error netError(const char* op, const std::string& address, const std::string& reason);

}  // namespace qav
