#include "station/net/tcp_conn.h"

#include <algorithm>
#include <cstring>

#include "common/format.h"
#include "station/net/socket_ops.h"

namespace qav {

namespace {

constexpr const char* kTimeoutReason = "i/o timeout";
constexpr const char* kClosedReason = "connection closed by peer";

// "a.b.c.d:port" with a port from 1 to 65535.
bool parseIPv4Address(const std::string& address, uint8_t ip[4], uint16_t* port) {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    auto number = [](const std::string& text, unsigned long max, unsigned long* out) {
        if (text.empty() || text.size() > 5) return false;
        unsigned long v = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<unsigned long>(c - '0');
        }
        if (v > max) return false;
        *out = v;
        return true;
    };
    std::string host = address.substr(0, colon);
    unsigned long p = 0;
    if (!number(address.substr(colon + 1), 65535, &p) || p == 0) return false;
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = i < 3 ? host.find('.', pos) : host.size();
        if (dot == std::string::npos) return false;
        unsigned long octet = 0;
        if (dot - pos > 3 || !number(host.substr(pos, dot - pos), 255, &octet)) return false;
        ip[i] = static_cast<uint8_t>(octet);
        pos = dot + 1;
    }
    *port = static_cast<uint16_t>(p);
    return true;
}

// Whole milliseconds until the deadline, rounded up; 0 once it has passed,
// -1 without a deadline.
int millisecondsLeft(bool hasDeadline, std::chrono::steady_clock::time_point deadline) {
    if (!hasDeadline) return -1;
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, 24 * 3600 * 1000));
}

// "<op> tcp <address>: <reason>"
Error netError(const char* op, const std::string& address, const std::string& reason) {
    return Error::fail(format("%s tcp %s: %s", op, address.c_str(), reason.c_str()));
}


class SocketConn final : public Conn {
public:
    SocketConn(const SocketOps& ops, SocketHandle handle, std::string address)
        : ops_(ops), handle_(handle), address_(std::move(address)) {}
    ~SocketConn() override { ops_.Close(handle_); }

    void setDeadline(std::chrono::steady_clock::time_point deadline) override {
        deadline_ = deadline;
        hasDeadline_ = true;
    }

    Error write(std::string_view data) override {
        size_t done = 0;
        while (done < data.size()) {
            if (Error err = wait(true, "write")) return err;
            size_t n = 0;
            std::string sysError;
            SocketStatus status = ops_.Send(handle_, data.data() + done, data.size() - done, &n, &sysError);
            if (status == SocketStatus::Again) continue;
            if (status != SocketStatus::Done) return netError("write", address_, sysError);
            done += n;
        }
        return Error();
    }

    Result<size_t> read(char* buf, size_t size) override {
        for (;;) {
            if (Error err = wait(false, "read")) return err;
            size_t n = 0;
            std::string sysError;
            SocketStatus status = ops_.Receive(handle_, buf, size, &n, &sysError);
            if (status == SocketStatus::Again) continue;
            if (status != SocketStatus::Done) return netError("read", address_, sysError);
            if (n == 0) return netError("read", address_, kClosedReason);
            return n;
        }
    }

private:
    Error wait(bool forWrite, const char* op) {
        std::string sysError;
        switch (ops_.Wait(handle_, forWrite, millisecondsLeft(hasDeadline_, deadline_), &sysError)) {
            case SocketStatus::Done:
            case SocketStatus::Again:
                return Error();
            case SocketStatus::TimedOut:
                return netError(op, address_, kTimeoutReason);
            case SocketStatus::Failed:
                break;
        }
        return netError(op, address_, sysError);
    }

    const SocketOps& ops_;
    SocketHandle handle_;
    std::string address_;
    bool hasDeadline_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

Result<std::string> LineReader::readLine() {
    std::string line;
    bool full = false;
    for (;;) {
        if (start_ == end_) {
            Result<size_t> n = conn_->read(buf_, sizeof buf_);
            if (!n.ok()) return n.Err;
            start_ = 0;
            end_ = n.Value;
        }
        const char* from = buf_ + start_;
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
        size_t take = lf != nullptr ? static_cast<size_t>(lf - from) + 1 : end_ - start_;
        if (!full) {
            size_t room = kBufferSize - line.size();
            line.append(from, std::min(take, room));
            full = line.size() == kBufferSize;
        }
        start_ += take;
        if (lf != nullptr) return line;
    }
}

Result<std::unique_ptr<Conn>> dialTCPWith(const SocketOps& ops, const std::string& address,
                                          std::chrono::milliseconds timeout) {
    uint8_t ip[4];
    uint16_t port = 0;
    if (!parseIPv4Address(address, ip, &port)) return netError("dial", address, "invalid address");
    SocketHandle handle = 0;
    std::string sysError;
    if (!ops.Open(&handle, &sysError)) return netError("dial", address, sysError);
    // Closed with the connection on every way out below.
    std::unique_ptr<Conn> conn(new SocketConn(ops, handle, address));
    SocketStatus status = ops.Connect(handle, ip, port, &sysError);
    if (status == SocketStatus::Again) {
        int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
        status = ops.AwaitConnect(handle, ms, &sysError);
    }
    switch (status) {
        case SocketStatus::Done:
            return conn;
        case SocketStatus::TimedOut:
            return netError("dial", address, kTimeoutReason);
        case SocketStatus::Again:
        case SocketStatus::Failed:
            break;
    }
    return netError("dial", address, sysError);
}

Result<std::unique_ptr<Conn>> dialTCP(const std::string& address, std::chrono::milliseconds timeout) {
    return dialTCPWith(platformSocketOps(), address, timeout);
}

}  // namespace qav
