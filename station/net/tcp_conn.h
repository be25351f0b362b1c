#pragma once
// A TCP client for loopback peers: connect with a time-out, reads and writes
// bounded by a deadline, and lines read through a fixed buffer.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace qav {

class Conn {
public:
    virtual ~Conn() = default;

    // Bounds every later read and write; once it has passed they fail with
    // "<op> tcp <address>: i/o timeout".
    virtual void setDeadline(std::chrono::steady_clock::time_point deadline) = 0;

    // All of data, or an error.
    virtual Error write(std::string_view data) = 0;

    // At least one byte, or an error; the peer closing the connection is an
    // error too.
    virtual Result<size_t> read(char* buf, size_t size) = 0;
};

struct SocketOps;

// Connects to "a.b.c.d:port" (a numeric IPv4 address) within timeout; the
// connection makes its calls through ops.
Result<std::unique_ptr<Conn>> dialTCPWith(const SocketOps& ops, const std::string& address,
                                          std::chrono::milliseconds timeout);
// dialTCPWith the platform's socket calls.
Result<std::unique_ptr<Conn>> dialTCP(const std::string& address, std::chrono::milliseconds timeout);

// Lines from a connection through a 4096-byte buffer.
class LineReader {
public:
    static constexpr size_t kBufferSize = 4096;

    explicit LineReader(Conn* conn = nullptr) : conn_(conn) {}

    // The next line with its line feed, or what came before a read error,
    // which is returned unchanged. A line longer than the buffer is kept to
    // its first kBufferSize bytes; the rest of it is read and dropped, so a
    // peer cannot make the reader grow without bound.
    Result<std::string> readLine();

private:
    Conn* conn_;
    char buf_[kBufferSize];
    size_t start_ = 0;
    size_t end_ = 0;
};

}  // namespace qav
