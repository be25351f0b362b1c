#pragma once
// Keying the transmitter through Hamlib's rigctld: the station starts the
// daemon as a child process for one transmission, sends it PTT commands over
// a loopback TCP connection and ends it again.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "station/config/config.h"
#include "station/ptt/tcp_conn.h"

namespace qav {

constexpr const char* kRigctldHost = "127.0.0.1";
constexpr int kRigctldPort = 4541;

// A started rigctld.
class RigctldProcess {
public:
    virtual ~RigctldProcess() = default;
    // Immediate termination; nothing is sent to the daemon first.
    virtual void kill() = 0;
    // Returns once the process has exited.
    virtual void wait() = 0;
};

// One running rigctld and the connection to it, used by the thread that
// started it. A default-constructed session is a missing one. Destroying a
// session closes it.
class HamlibSession {
public:
    HamlibSession() = default;
    HamlibSession(std::shared_ptr<RigctldProcess> cmd, std::unique_ptr<Conn> conn);
    HamlibSession(HamlibSession&& other) noexcept;
    HamlibSession& operator=(HamlibSession&& other) noexcept;
    ~HamlibSession() { Close(); }

    // PTTTimeout with 2 seconds.
    Error PTT(bool on);
    // Sends "T 1" (on) or "T 0" and reads up to the "RPRT n" status line;
    // timeout bounds the whole exchange, 2 seconds when zero or negative.
    Error PTTTimeout(bool on, std::chrono::nanoseconds timeout);
    // Ends the connection and kills the process, waiting at most 600 ms for
    // it to go. Does not release PTT. Safe to call more than once.
    void Close();

    bool running() const { return cmd != nullptr || conn != nullptr; }

private:
    std::shared_ptr<RigctldProcess> cmd;
    std::unique_ptr<Conn> conn;
    LineReader rd;
};

// What starting a session needs from the platform.
struct HamlibPlatform {
    std::function<Result<std::string>()> Locate;
    // Starts program hidden in workDir with the given arguments.
    std::function<Result<std::shared_ptr<RigctldProcess>>(
        const std::string& program, const std::vector<std::string>& args, const std::string& workDir)>
        Start;
    std::function<Result<std::unique_ptr<Conn>>(const std::string& address, std::chrono::milliseconds timeout)> Dial;
    std::function<void(std::chrono::milliseconds)> Sleep;
};

// The first regular file among exeFolder\Hamlib\rigctld.exe,
// localAppData\Programs\Tandrel\Hamlib\rigctld.exe and
// programFiles\Tandrel\Hamlib\rigctld.exe. An empty folder (the variable
// is not set) is skipped rather than searched relative to the current folder.
Result<std::string> locateRigctldFrom(const std::string& exeFolder, const std::string& localAppData,
                                      const std::string& programFiles);

// Checks the radio selection, starts rigctld for cfg's radio and waits for
// it to accept a connection on 127.0.0.1:4541.
Result<HamlibSession> startHamlibWith(const Config& cfg, const HamlibPlatform& platform);

#ifdef _WIN32
// locateRigctldFrom the station's folder, %LOCALAPPDATA% and %PROGRAMFILES%.
Result<std::string> locateRigctld();

// startHamlibWith the Win32 process calls, Winsock and a real sleep; the
// daemon's output is appended to the diagnostic log.
Result<HamlibSession> startHamlib(const Config& cfg);
#endif

}  // namespace qav
