#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/files.h"
#include "station/ptt/socket_ops.h"

namespace qav {

namespace {

SOCKET socketOf(SocketHandle handle) { return static_cast<SOCKET>(handle); }

std::string socketError(int code) {
    SetLastError(static_cast<DWORD>(code));
    return lastSystemError();
}

SocketStatus failed(int code, std::string* sysError) {
    *sysError = socketError(code);
    return SocketStatus::Failed;
}

// Winsock is started once per process and left running until it exits.
bool startWinsock(std::string* sysError) {
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result == 0) return true;
    *sysError = "WSAStartup failed: " + socketError(result);
    return false;
}

// Waits until s is ready to read or write; ms < 0 waits without limit. A
// connect that failed shows up in the exception set.
SocketStatus waitReady(SOCKET s, bool forWrite, int ms, std::string* sysError, bool* failedConnect = nullptr) {
    fd_set ready;
    fd_set failedSet;
    FD_ZERO(&ready);
    FD_ZERO(&failedSet);
    FD_SET(s, &ready);
    FD_SET(s, &failedSet);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    int rc = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failedSet, ms < 0 ? nullptr : &tv);
    if (rc == 0) return SocketStatus::TimedOut;
    if (rc == SOCKET_ERROR) return failed(WSAGetLastError(), sysError);
    if (failedConnect != nullptr) *failedConnect = FD_ISSET(s, &failedSet) != 0;
    return SocketStatus::Done;
}

bool openSocket(SocketHandle* handle, std::string* sysError) {
    if (!startWinsock(sysError)) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        failed(WSAGetLastError(), sysError);
        return false;
    }
    // A child process started later must not inherit the connection.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        failed(WSAGetLastError(), sysError);
        closesocket(s);
        return false;
    }
    *handle = static_cast<SocketHandle>(s);
    return true;
}

void closeSocket(SocketHandle handle) { closesocket(socketOf(handle)); }

SocketStatus connectSocket(SocketHandle handle, const uint8_t ip[4], uint16_t port, std::string* sysError) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr, ip, 4);
    if (connect(socketOf(handle), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return SocketStatus::Done;
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) return failed(code, sysError);
    return SocketStatus::Again;
}

SocketStatus awaitConnect(SocketHandle handle, int ms, std::string* sysError) {
    bool refused = false;
    SocketStatus ready = waitReady(socketOf(handle), true, ms, sysError, &refused);
    if (ready != SocketStatus::Done || !refused) return ready;
    int soError = 0;
    int len = sizeof soError;
    getsockopt(socketOf(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
    return failed(soError != 0 ? soError : WSAECONNREFUSED, sysError);
}

SocketStatus waitSocket(SocketHandle handle, bool forWrite, int ms, std::string* sysError) {
    return waitReady(socketOf(handle), forWrite, ms, sysError);
}

// What a send or receive that moved nothing came to.
SocketStatus notMoved(std::string* sysError) {
    int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK || code == WSAEINTR) return SocketStatus::Again;
    return failed(code, sysError);
}

// Winsock counts in int: a transfer moves at most 1 MiB at a time.
int chunk(size_t size) { return static_cast<int>(std::min<size_t>(size, 1 << 20)); }

SocketStatus sendSome(SocketHandle handle, const char* data, size_t size, size_t* sent, std::string* sysError) {
    int n = send(socketOf(handle), data, chunk(size), 0);
    if (n == SOCKET_ERROR) return notMoved(sysError);
    *sent = static_cast<size_t>(n);
    return SocketStatus::Done;
}

SocketStatus receiveSome(SocketHandle handle, char* buf, size_t size, size_t* received, std::string* sysError) {
    int n = recv(socketOf(handle), buf, chunk(size), 0);
    if (n == SOCKET_ERROR) return notMoved(sysError);
    *received = static_cast<size_t>(n);
    return SocketStatus::Done;
}

}  // namespace

const SocketOps& platformSocketOps() {
    static const SocketOps ops{openSocket, closeSocket, connectSocket, awaitConnect, waitSocket, sendSome, receiveSome};
    return ops;
}

}  // namespace qav
