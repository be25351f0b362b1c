#pragma once
// The platform's socket calls, bound in one table so that the one TCP
// connection type serves both platforms and a test can make any call fail,
// stall or move a few bytes at a time.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qav {

// A socket descriptor or a Winsock SOCKET.
using SocketHandle = uintptr_t;

// How a call ended. Again: nothing could be done yet, try after a wait.
enum class SocketStatus { Done, Again, TimedOut, Failed };

// Every call that fails leaves the system's text in sysError.
struct SocketOps {
    // A non-blocking IPv4 stream socket that no child process inherits.
    bool (*Open)(SocketHandle* handle, std::string* sysError);
    void (*Close)(SocketHandle handle);
    // Starts connecting: Done when connected at once, Again while the
    // connection is under way, or Failed.
    SocketStatus (*Connect)(SocketHandle handle, const uint8_t ip[4], uint16_t port, std::string* sysError);
    // Waits at most ms for a connection under way: Done once it is made,
    // TimedOut, or Failed when it was refused.
    SocketStatus (*AwaitConnect)(SocketHandle handle, int ms, std::string* sysError);
    // Waits until the socket can be written (forWrite) or read; ms < 0
    // waits without limit. Done, TimedOut or Failed.
    SocketStatus (*Wait)(SocketHandle handle, bool forWrite, int ms, std::string* sysError);
    // Some of the bytes with Done; Again or Failed.
    SocketStatus (*Send)(SocketHandle handle, const char* data, size_t size, size_t* sent, std::string* sysError);
    // Some bytes with Done, none when the peer closed the connection; Again
    // or Failed.
    SocketStatus (*Receive)(SocketHandle handle, char* buf, size_t size, size_t* received, std::string* sysError);
};

// The platform's calls: BSD sockets with poll natively, Winsock with
// select on Windows.
const SocketOps& platformSocketOps();

}  // namespace qav
