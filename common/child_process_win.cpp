#include "common/child_process_win.h"

#include <algorithm>

#include "common/command_line.h"
#include "common/files.h"
#include "common/format.h"
#include "common/wstr.h"

namespace qav {

namespace {

// The job every child started with EndWithThisProcess joins. Its only
// handle is this one, never inherited, so the job closes exactly when this
// process ends, and the system then ends every process in it.
struct ProcessJob {
    WinHandle Job;
    std::string Failure;

    ProcessJob() {
        Job.reset(CreateJobObjectW(nullptr, nullptr));
        if (!Job.valid()) {
            Failure = "CreateJobObject: " + lastSystemError();
            return;
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(Job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            Failure = "SetInformationJobObject: " + lastSystemError();
            Job.reset();
        }
    }
};

Result<HANDLE> processJob() {
    static const ProcessJob job;
    if (!job.Job.valid()) return Error::fail(job.Failure);
    return job.Job.get();
}

// The attribute that limits inheritance to one handle (none for null),
// deleted on every way out of the start.
class InheritOnly {
public:
    explicit InheritOnly(HANDLE handle) : handles_{handle} {
        if (handle == nullptr) return;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        store_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(store_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        initialised_ = list;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, sizeof handles_, nullptr,
                                      nullptr))
            list_ = list;
    }
    ~InheritOnly() {
        if (initialised_ != nullptr) DeleteProcThreadAttributeList(initialised_);
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;

    // Null when the system could not build it.
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    HANDLE handles_[1];
    std::vector<char> store_;
    LPPROC_THREAD_ATTRIBUTE_LIST initialised_ = nullptr;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

Result<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                         const ChildOptions& options) {
    Result<std::string> line = windowsCommandLine(program, args);
    if (!line.ok()) return Error::fail(format("start %s: %s", program.c_str(), line.Err.message().c_str()));
    return startLine(program, line.Value, options);
}

Result<ChildProcess> ChildProcess::startWithArgumentText(const std::string& program, const std::string& arguments,
                                                         const ChildOptions& options) {
    if (arguments.find('\0') != std::string::npos)
        return Error::fail(format("start %s: the arguments hold a NUL byte", program.c_str()));
    return startLine(program, quoteWindowsArg(program) + " " + arguments, options);
}

Result<ChildProcess> ChildProcess::startLine(const std::string& program, const std::string& line,
                                             const ChildOptions& options) {
    auto failure = [&](const std::string& reason) {
        return Error::fail(format("start %s: %s", program.c_str(), reason.c_str()));
    };
    std::wstring commandLine = wstr(line);

    HANDLE job = nullptr;
    if (options.EndWithThisProcess) {
        Result<HANDLE> shared = processJob();
        if (!shared.ok()) return failure(shared.Err.message());
        job = shared.Value;
    }

    bool output = options.Output != nullptr && options.Output != INVALID_HANDLE_VALUE;
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si.StartupInfo;
    DWORD flags = 0;
    if (options.Hidden) {
        si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
        si.StartupInfo.wShowWindow = SW_HIDE;
        flags = CREATE_NO_WINDOW;
    }
    // Only the output handle may pass to the child, whatever else this
    // process has open and inheritable at this moment. Should the system
    // refuse the list, the output still goes where it was asked to.
    InheritOnly inheritOnly(output ? options.Output : nullptr);
    if (output) {
        si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si.StartupInfo.hStdOutput = options.Output;
        si.StartupInfo.hStdError = options.Output;
        if (inheritOnly.list() != nullptr) {
            si.StartupInfo.cb = sizeof si;
            si.lpAttributeList = inheritOnly.list();
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
    }
    // A child that is to end with this process must not run before it is in
    // the job: anything it started by then would be outside it.
    if (job != nullptr) flags |= CREATE_SUSPENDED;

    std::wstring workDir = wstr(options.WorkDir);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(wstr(program).c_str(), commandLine.data(), nullptr, nullptr, output ? TRUE : FALSE, flags,
                        nullptr, workDir.empty() ? nullptr : workDir.c_str(), &si.StartupInfo, &pi))
        return failure(lastSystemError());
    WinHandle process(pi.hProcess);
    WinHandle thread(pi.hThread);

    if (job != nullptr) {
        std::string reason;
        if (!AssignProcessToJobObject(job, process.get())) reason = "AssignProcessToJobObject: " + lastSystemError();
        else if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) reason = "ResumeThread: " + lastSystemError();
        if (!reason.empty()) {
            TerminateProcess(process.get(), 1);
            return failure(reason);
        }
    }
    return ChildProcess(std::move(process), pi.dwProcessId);
}

void ChildProcess::kill() {
    if (process_.valid()) TerminateProcess(process_.get(), 1);
}

bool ChildProcess::waitExited(std::chrono::milliseconds limit) {
    if (!process_.valid()) return true;
    DWORD ms = static_cast<DWORD>(std::clamp<int64_t>(limit.count(), 0, INFINITE - 1));
    return WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0;
}

Result<uint32_t> ChildProcess::waitExitCode() {
    if (!process_.valid()) return Error::fail("no child process");
    if (WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0)
        return Error::fail("wait for child process: " + lastSystemError());
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code))
        return Error::fail("exit code of child process: " + lastSystemError());
    return static_cast<uint32_t>(code);
}

Result<uint32_t> runToEnd(const std::string& program, const std::vector<std::string>& args,
                          const ChildOptions& options) {
    Result<ChildProcess> child = ChildProcess::start(program, args, options);
    if (!child.ok()) return child.Err;
    return child.Value.waitExitCode();
}

}  // namespace qav
