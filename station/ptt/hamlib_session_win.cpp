#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

#include "common/child_process_win.h"
#include "common/exe_dir.h"
#include "common/win_handle.h"
#include "common/wstr.h"
#include "station/ptt/hamlib_session.h"

namespace qav {

namespace {

std::string envVar(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return std::string();
    std::vector<wchar_t> buf(n);
    DWORD got = GetEnvironmentVariableW(name, buf.data(), n);
    if (got == 0 || got >= n) return std::string();
    return narrow(std::wstring(buf.data(), got));
}

class WinRigctld final : public RigctldProcess {
public:
    explicit WinRigctld(ChildProcess process) : process_(std::move(process)) {}
    void kill() override { process_.kill(); }
    bool waitExited(std::chrono::milliseconds limit) override { return process_.waitExited(limit); }

private:
    ChildProcess process_;
};

// The diagnostic log opened for appending by the child, or the null device
// when the log cannot be opened, so the daemon's output always has a place.
HANDLE openChildOutput(const std::string& logFile) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Sharing delete as well lets the station rotate the log while the
    // daemon still has it open.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wstr(logFile).c_str(), FILE_APPEND_DATA, share, &inherit, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    return CreateFileW(L"NUL", GENERIC_WRITE, share, &inherit, OPEN_EXISTING, 0, nullptr);
}

Result<std::unique_ptr<RigctldProcess>> startRigctld(const std::string& program, const std::vector<std::string>& args,
                                                     const std::string& workDir, const std::string& logFile) {
    WinHandle output(openChildOutput(logFile));
    ChildOptions options;
    options.WorkDir = workDir;
    options.Output = output.get();
    // A daemon left behind by a station that crashed would hold the radio's
    // port, perhaps with the transmitter keyed, and nothing would end it.
    options.EndWithThisProcess = true;
    Result<ChildProcess> child = ChildProcess::start(program, args, options);
    if (!child.ok()) return child.Err;
    return std::unique_ptr<RigctldProcess>(std::make_unique<WinRigctld>(std::move(child.Value)));
}

}  // namespace

Result<std::string> locateRigctld() {
    return locateRigctldFrom(exeDir(), envVar(L"LOCALAPPDATA"), envVar(L"PROGRAMFILES"));
}

Result<HamlibSession> startHamlib(const Config& cfg, const std::string& logFile, StationEvents& events) {
    SystemClock clock;
    HamlibPlatform platform;
    platform.Locate = locateRigctld;
    platform.Start = [&logFile](const std::string& program, const std::vector<std::string>& args,
                                const std::string& workDir) { return startRigctld(program, args, workDir, logFile); };
    platform.Dial = dialTCP;
    platform.Time = &clock;
    platform.Events = &events;
    return startHamlibWith(cfg, platform);
}

}  // namespace qav
