#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <mutex>

#include "common/files.h"
#include "common/format.h"
#include "station/ptt/tcp_conn.h"
#include "station/ptt/tcp_conn_internal.h"

namespace qav {

namespace {

std::string socketError(int code) {
    SetLastError(static_cast<DWORD>(code));
    return lastSystemError();
}

// Winsock is started once per process and left running until it exits.
Error startWinsock() {
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0) return Error::fail("WSAStartup failed: " + socketError(result));
    return Error();
}

// Waits until s is ready to read or write; ms < 0 waits without limit.
// Returns 1 when ready, 0 on time-out, SOCKET_ERROR on failure. A connect
// that failed shows up in the exception set.
int waitReady(SOCKET s, bool forWrite, int ms, bool* failedConnect = nullptr) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    int rc = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, ms < 0 ? nullptr : &tv);
    if (rc > 0 && failedConnect != nullptr) *failedConnect = FD_ISSET(s, &failed) != 0;
    return rc;
}

class WinConn final : public Conn {
public:
    WinConn(SOCKET s, std::string address) : s_(s), address_(std::move(address)) {}
    ~WinConn() override { closesocket(s_); }

    void setDeadline(std::chrono::steady_clock::time_point deadline) override {
        deadline_ = deadline;
        hasDeadline_ = true;
    }

    Error write(std::string_view data) override {
        size_t done = 0;
        while (done < data.size()) {
            Error err = wait(true, "write");
            if (err) return err;
            int chunk = static_cast<int>(std::min<size_t>(data.size() - done, 1 << 20));
            int n = send(s_, data.data() + done, chunk, 0);
            if (n == SOCKET_ERROR) {
                int code = WSAGetLastError();
                if (code == WSAEWOULDBLOCK || code == WSAEINTR) continue;
                return netError("write", address_, socketError(code));
            }
            done += static_cast<size_t>(n);
        }
        return Error();
    }

    Result<size_t> read(char* buf, size_t size) override {
        for (;;) {
            Error err = wait(false, "read");
            if (err) return err;
            int n = recv(s_, buf, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
            if (n > 0) return static_cast<size_t>(n);
            if (n == 0) return netError("read", address_, kClosedReason);
            int code = WSAGetLastError();
            if (code == WSAEWOULDBLOCK || code == WSAEINTR) continue;
            return netError("read", address_, socketError(code));
        }
    }

private:
    Error wait(bool forWrite, const char* op) {
        int rc = waitReady(s_, forWrite, millisecondsLeft(hasDeadline_, deadline_));
        if (rc == 0) return netError(op, address_, kTimeoutReason);
        if (rc == SOCKET_ERROR) return netError(op, address_, socketError(WSAGetLastError()));
        return Error();
    }

    SOCKET s_;
    std::string address_;
    bool hasDeadline_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

Result<std::unique_ptr<Conn>> dialTCP(const std::string& address, std::chrono::milliseconds timeout) {
    uint8_t ip[4];
    uint16_t port = 0;
    if (!parseIPv4Address(address, ip, &port)) return netError("dial", address, "invalid address");
    if (Error err = startWinsock()) return err.prefixed(format("dial tcp %s: ", address.c_str()));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr, ip, 4);

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return netError("dial", address, socketError(WSAGetLastError()));
    std::unique_ptr<Conn> conn(new WinConn(s, address));
    // A child process started later must not inherit the connection.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return netError("dial", address, socketError(WSAGetLastError()));

    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) return netError("dial", address, socketError(code));
        int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0));
        bool failed = false;
        int rc = waitReady(s, true, ms, &failed);
        if (rc == 0) return netError("dial", address, kTimeoutReason);
        if (rc == SOCKET_ERROR) return netError("dial", address, socketError(WSAGetLastError()));
        if (failed) {
            int soError = 0;
            int len = sizeof soError;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
            return netError("dial", address, socketError(soError != 0 ? soError : WSAECONNREFUSED));
        }
    }
    return conn;
}

}  // namespace qav
