#include <windows.h>

#include <thread>
#include <vector>

#include "common/command_line.h"
#include "common/exe_dir.h"
#include "common/files.h"
#include "common/format.h"
#include "common/wstr.h"
#include "station/config/log.h"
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

class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

class WinRigctld final : public RigctldProcess {
public:
    explicit WinRigctld(HANDLE process) : process_(process) {}
    void kill() override { TerminateProcess(process_.get(), 1); }
    void wait() override { WaitForSingleObject(process_.get(), INFINITE); }

private:
    Handle process_;
};

// The diagnostic log opened for appending by the child, or the null device
// when the log cannot be opened, so the daemon's output always has a place.
HANDLE openChildOutput() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Sharing delete as well lets the station rotate the log while the
    // daemon still has it open.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wstr(logPath()).c_str(), FILE_APPEND_DATA, share, &inherit, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    return CreateFileW(L"NUL", GENERIC_WRITE, share, &inherit, OPEN_EXISTING, 0, nullptr);
}

Result<std::shared_ptr<RigctldProcess>> startRigctld(const std::string& program, const std::vector<std::string>& args,
                                                     const std::string& workDir) {
    Result<std::string> line = windowsCommandLine(program, args);
    if (!line.ok()) return line.Err.prefixed(format("start %s: ", program.c_str()));
    std::wstring commandLine = wstr(line.Value);

    Handle output(openChildOutput());
    HANDLE inherited[1] = {output.get()};

    // Only the output handle may pass to the daemon, whatever else the
    // station has open and inheritable at this moment.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributeStore(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStore.data());
    bool initialised = output.valid() && InitializeProcThreadAttributeList(attributes, 1, 0, &size);
    bool haveAttributes = initialised && UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                                   inherited, sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = haveAttributes ? sizeof si : sizeof si.StartupInfo;
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    if (output.valid()) {
        si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si.StartupInfo.hStdOutput = output.get();
        si.StartupInfo.hStdError = output.get();
    }
    if (haveAttributes) si.lpAttributeList = attributes;
    DWORD flags = CREATE_NO_WINDOW | (haveAttributes ? EXTENDED_STARTUPINFO_PRESENT : 0);

    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessW(wstr(program).c_str(), commandLine.data(), nullptr, nullptr,
                                  output.valid() ? TRUE : FALSE, flags, nullptr, wstr(workDir).c_str(),
                                  &si.StartupInfo, &pi);
    std::string reason = started ? std::string() : lastSystemError();
    if (initialised) DeleteProcThreadAttributeList(attributes);
    if (!started) return Error::fail(format("start %s: %s", program.c_str(), reason.c_str()));
    CloseHandle(pi.hThread);
    return std::shared_ptr<RigctldProcess>(std::make_shared<WinRigctld>(pi.hProcess));
}

}  // namespace

Result<std::string> locateRigctld() {
    return locateRigctldFrom(exeDir(), envVar(L"LOCALAPPDATA"), envVar(L"PROGRAMFILES"));
}

Result<HamlibSession> startHamlib(const Config& cfg) {
    HamlibPlatform platform;
    platform.Locate = locateRigctld;
    platform.Start = startRigctld;
    platform.Dial = dialTCP;
    platform.Sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    return startHamlibWith(cfg, platform);
}

}  // namespace qav
