#pragma once
// Debian's real rigctld for native tests: started with the dummy rig on a
// free loopback port and ended by its PID, plus loopback sockets and the
// daemon's own view of its PTT state.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/format.h"
#include "station/net/tcp_conn.h"

extern char** environ;

namespace qav {

using namespace std::chrono_literals;

inline std::string findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t colon = dirs.find(':', pos);
        if (colon == std::string::npos) colon = dirs.size();
        std::string candidate = dirs.substr(pos, colon - pos) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        pos = colon + 1;
    }
    return std::string();
}

// A loopback listening socket on a port the system chose.
class Listener {
public:
    explicit Listener(int backlog = 8) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        if (backlog >= 0) {
            EXPECT_EQ(::listen(fd_, backlog), 0);
        }
    }
    ~Listener() { ::close(fd_); }
    int accept() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }
    int port() const { return port_; }
    std::string address() const { return format("127.0.0.1:%d", port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

inline int freePort() { return Listener(-1).port(); }

// rigctld with the dummy rig on a free loopback port, ended by its PID.
class Rigctld {
public:
    Rigctld(const std::string& program, bool pttByRig) : port_(freePort()) {
        std::vector<std::string> args = {program, "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port_)};
        if (pttByRig) args.insert(args.begin() + 3, {"-P", "RIG"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
    }
    ~Rigctld() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(100ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    // A connection once the daemon listens, trying for up to 10 s.
    Result<std::unique_ptr<Conn>> connect() {
        Result<std::unique_ptr<Conn>> conn = Error::fail("rigctld did not start");
        for (int i = 0; i < 100 && pid_ > 0; ++i) {
            conn = dialTCP(format("127.0.0.1:%d", port_), 500ms);
            if (conn.ok()) break;
            std::this_thread::sleep_for(100ms);
        }
        return conn;
    }

private:
    int port_;
    pid_t pid_ = -1;
};

// The daemon's own answer to "t" is the PTT state it holds.
inline std::string pttState(Conn* conn) {
    conn->setDeadline(std::chrono::steady_clock::now() + 5s);
    if (Error err = conn->write("t\n")) return err.message();
    LineReader rd(conn);
    Result<std::string> line = rd.readLine();
    return line.ok() ? line.Value : line.Err.message();
}

}  // namespace qav
