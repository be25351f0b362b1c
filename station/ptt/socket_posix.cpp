#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "station/ptt/tcp_conn.h"
#include "station/ptt/tcp_conn_internal.h"

namespace qav {

namespace {

std::string systemText(int code) {
    errno = code;
    return lastSystemError();
}

// Waits until fd is ready for events; ms < 0 waits without limit. Returns
// 1 when ready, 0 on time-out, -1 on a failure (errno set).
int waitReady(int fd, short events, int ms) {
    for (;;) {
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, ms);
        if (rc >= 0) return rc;
        if (errno != EINTR) return -1;
    }
}

class PosixConn final : public Conn {
public:
    PosixConn(int fd, std::string address) : fd_(fd), address_(std::move(address)) {}
    ~PosixConn() override { ::close(fd_); }

    void setDeadline(std::chrono::steady_clock::time_point deadline) override {
        deadline_ = deadline;
        hasDeadline_ = true;
    }

    Error write(std::string_view data) override {
        size_t done = 0;
        while (done < data.size()) {
            Error err = wait(POLLOUT, "write");
            if (err) return err;
            ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return netError("write", address_, lastSystemError());
            }
            done += static_cast<size_t>(n);
        }
        return Error();
    }

    Result<size_t> read(char* buf, size_t size) override {
        for (;;) {
            Error err = wait(POLLIN, "read");
            if (err) return err;
            ssize_t n = ::recv(fd_, buf, size, 0);
            if (n > 0) return static_cast<size_t>(n);
            if (n == 0) return netError("read", address_, kClosedReason);
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return netError("read", address_, lastSystemError());
        }
    }

private:
    Error wait(short events, const char* op) {
        int rc = waitReady(fd_, events, millisecondsLeft(hasDeadline_, deadline_));
        if (rc == 0) return netError(op, address_, kTimeoutReason);
        if (rc < 0) return netError(op, address_, lastSystemError());
        return Error();
    }

    int fd_;
    std::string address_;
    bool hasDeadline_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

Result<std::unique_ptr<Conn>> dialTCP(const std::string& address, std::chrono::milliseconds timeout) {
    uint8_t ip[4];
    uint16_t port = 0;
    if (!parseIPv4Address(address, ip, &port)) return netError("dial", address, "invalid address");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr, ip, 4);

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return netError("dial", address, lastSystemError());
    std::unique_ptr<Conn> conn(new PosixConn(fd, address));

    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) return netError("dial", address, lastSystemError());
        int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
        int rc = waitReady(fd, POLLOUT, ms);
        if (rc == 0) return netError("dial", address, kTimeoutReason);
        if (rc < 0) return netError("dial", address, lastSystemError());
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
            return netError("dial", address, lastSystemError());
        if (soError != 0) return netError("dial", address, systemText(soError));
    }
    return conn;
}

}  // namespace qav
