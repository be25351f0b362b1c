#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "station/ptt/socket_ops.h"

namespace qav {

namespace {

int fdOf(SocketHandle handle) { return static_cast<int>(handle); }

// The text comes from errno as it stands, so nothing that may change errno can run between the
// failing call and this one.
SocketStatus failed(std::string* sysError) {
    *sysError = lastSystemError();
    return SocketStatus::Failed;
}

// An interrupted call counts as Again too: the caller's next wait returns at once if the socket is
// still ready.
bool retryable() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// Waits until fd is ready for events; ms < 0 waits without limit.
SocketStatus waitReady(int fd, short events, int ms, std::string* sysError) {
    for (;;) {
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, ms);
        // poll also reports errors and hang-ups nobody asked for, so Done can mean a broken
        // socket; the call that follows finds out.
        if (rc > 0) return SocketStatus::Done;
        if (rc == 0) return SocketStatus::TimedOut;
        if (errno != EINTR) return failed(sysError);
    }
}

bool openSocket(SocketHandle* handle, std::string* sysError) {
    // Both flags are set as the socket is made, leaving no moment in which another thread's fork
    // and exec could inherit it.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *sysError = lastSystemError();
        return false;
    }
    *handle = static_cast<SocketHandle>(fd);
    return true;
}

void closeSocket(SocketHandle handle) { ::close(fdOf(handle)); }

SocketStatus connectSocket(SocketHandle handle, const uint8_t ip[4], uint16_t port, std::string* sysError) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr, ip, 4);
    if (::connect(fdOf(handle), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return SocketStatus::Done;
    if (errno != EINPROGRESS) return failed(sysError);
    return SocketStatus::Again;
}

SocketStatus awaitConnect(SocketHandle handle, int ms, std::string* sysError) {
    SocketStatus ready = waitReady(fdOf(handle), POLLOUT, ms, sysError);
    if (ready != SocketStatus::Done) return ready;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(fdOf(handle), SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return failed(sysError);
    if (soError == 0) return SocketStatus::Done;
    // getsockopt itself succeeded, so the connection's error has to be put into errno for failed
    // to read.
    errno = soError;
    return failed(sysError);
}

SocketStatus waitSocket(SocketHandle handle, bool forWrite, int ms, std::string* sysError) {
    return waitReady(fdOf(handle), forWrite ? POLLOUT : POLLIN, ms, sysError);
}

SocketStatus sendSome(SocketHandle handle, const char* data, size_t size, size_t* sent, std::string* sysError) {
    // Without MSG_NOSIGNAL, writing to a connection the peer closed would raise SIGPIPE, which by
    // default ends the process; this way it is an ordinary failure.
    ssize_t n = ::send(fdOf(handle), data, size, MSG_NOSIGNAL);
    if (n >= 0) {
        *sent = static_cast<size_t>(n);
        return SocketStatus::Done;
    }
    return retryable() ? SocketStatus::Again : failed(sysError);
}

SocketStatus receiveSome(SocketHandle handle, char* buf, size_t size, size_t* received, std::string* sysError) {
    ssize_t n = ::recv(fdOf(handle), buf, size, 0);
    if (n >= 0) {
        *received = static_cast<size_t>(n);
        return SocketStatus::Done;
    }
    return retryable() ? SocketStatus::Again : failed(sysError);
}

}  // namespace

const SocketOps& platformSocketOps() {
    static const SocketOps ops{openSocket, closeSocket, connectSocket, awaitConnect, waitSocket, sendSome, receiveSome};
    return ops;
}

}  // namespace qav
