#pragma once
// Keying the transmitter through Hamlib's rigctld: the station starts the
// daemon as a child process for one transmission, sends it PTT commands over
// a loopback TCP connection and ends it again.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/error.h"
#include "station/config/config.h"
#include "station/net/tcp_conn.h"
#include "station/station_events.h"

namespace qav {

constexpr const char* kRigctldHost = "127.0.0.1";
constexpr int kRigctldPort = 4541;

// A started rigctld.
class RigctldProcess {
public:
    virtual ~RigctldProcess() = default;
    // Immediate termination; nothing is sent to the daemon first.
    virtual void kill() = 0;
    // Whether the process has exited, waiting at most limit for it.
    virtual bool waitExited(std::chrono::milliseconds limit) = 0;
};

// How long the release command may take for a radio (its Hamlib model):
// the Xiegu X6100 answers its release quickly or not at all, so waiting
// longer for it only holds the transmitter; 2 seconds for every other.
std::chrono::milliseconds rigReleaseDeadline(int64_t rigModel);

// One running rigctld and the connection to it, used by the thread that
// started it. A default-constructed session is a missing one. Destroying a
// session closes it.
class HamlibSession {
public:
    HamlibSession() = default;
    // releaseDeadline bounds the release that Close sends for a rig that
    // may still be keyed; events, when given, hear of a daemon that outlasts
    // its end and must outlive the session.
    HamlibSession(std::unique_ptr<RigctldProcess> cmd, std::unique_ptr<Conn> conn,
                  std::chrono::milliseconds releaseDeadline = std::chrono::seconds(2),
                  StationEvents* events = nullptr);
    HamlibSession(HamlibSession&& other) noexcept;
    HamlibSession& operator=(HamlibSession&& other) noexcept;
    ~HamlibSession() { Close(); }

    // Sends "T 1" (on) or "T 0" and reads up to the "RPRT n" status line;
    // timeout bounds the whole exchange, 2 seconds when zero or negative.
    Error PTTTimeout(bool on, std::chrono::nanoseconds timeout);
    // When the rig may still be keyed (a "T 1" went out and no "T 0" was
    // answered with success since), first sends "T 0" within the release
    // deadline, whatever comes of it, so that ending the daemon cannot leave
    // the transmitter on. Then ends the connection and kills the process,
    // waiting at most 600 ms for it to go. Safe to call more than once.
    void Close();

    bool running() const { return cmd != nullptr || conn != nullptr; }

private:
    Error exchange(bool on, std::chrono::nanoseconds timeout);

    std::unique_ptr<RigctldProcess> cmd;
    std::unique_ptr<Conn> conn;
    LineReader rd;
    std::chrono::milliseconds releaseDeadline{2000};
    bool mayBeKeyed = false;
    StationEvents* events = nullptr;
};

// What starting a session needs from the platform.
struct HamlibPlatform {
    std::function<Result<std::string>()> Locate;
    // Starts program hidden in workDir with the given arguments.
    std::function<Result<std::unique_ptr<RigctldProcess>>(
        const std::string& program, const std::vector<std::string>& args, const std::string& workDir)>
        Start;
    std::function<Result<std::unique_ptr<Conn>>(const std::string& address, std::chrono::milliseconds timeout)> Dial;
    Clock* Time = nullptr;
    StationEvents* Events = nullptr;  // the log; the session keeps it
};

// The first regular file among exeFolder\Hamlib\rigctld.exe,
// localAppData\Programs\Tandrel\Hamlib\rigctld.exe and
// programFiles\Tandrel\Hamlib\rigctld.exe. An empty folder (the variable
// is not set) is skipped rather than searched relative to the current folder.
Result<std::string> locateRigctldFrom(const std::string& exeFolder, const std::string& localAppData,
                                      const std::string& programFiles);

// Checks the radio selection, starts rigctld for cfg's radio and waits for
// it to accept a connection on 127.0.0.1:4541. A daemon that never does is
// killed and waited for at most 600 ms.
Result<HamlibSession> startHamlibWith(const Config& cfg, const HamlibPlatform& platform);

#ifdef _WIN32
// locateRigctldFrom the station's folder, %LOCALAPPDATA% and %PROGRAMFILES%.
Result<std::string> locateRigctld();

// startHamlibWith the Win32 process calls, Winsock and a real sleep,
// logging through events; the daemon's output is appended to logFile, and
// the daemon ends with the station's process, however that ends.
Result<HamlibSession> startHamlib(const Config& cfg, const std::string& logFile, StationEvents& events);
#endif

}  // namespace qav
