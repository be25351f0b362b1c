#pragma once
// Other programs run as child processes: started hidden with arguments that
// each arrive whole, ended, and waited for with or without a time limit.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/win_handle.h"

namespace qav {

struct ChildOptions {
    // The child's current folder; empty for this process's own.
    std::string WorkDir;
    // An inheritable handle that receives the child's standard output and
    // standard error; it is the only handle the child inherits. Null: the
    // child inherits nothing and its output goes nowhere.
    HANDLE Output = nullptr;
    // Inside this process's job object, which the system closes when this
    // process ends, however it ends, and which then ends the child too.
    bool EndWithThisProcess = false;
    // Started with its window hidden and, for a console program, without a
    // console window. Otherwise it shows whatever window it makes.
    bool Hidden = true;
};

class ChildProcess {
public:
    ChildProcess() = default;  // no process

    // Starts program with args, each quoted so that it arrives as one
    // argument, hidden unless the options say otherwise. Fails with
    // "start <program>: <reason>".
    static Result<ChildProcess> start(const std::string& program, const std::vector<std::string>& args,
                                      const ChildOptions& options);
    // Starts program with arguments given as one text, which the child
    // receives exactly as written after the quoted program path and a
    // blank: for cmd /C, whose own rules read quotes that the standard
    // quoting would escape.
    static Result<ChildProcess> startWithArgumentText(const std::string& program, const std::string& arguments,
                                                      const ChildOptions& options);

    DWORD id() const { return id_; }
    // Immediate termination with exit code 1.
    void kill();
    // Whether the child has ended, waiting at most limit for it.
    bool waitExited(std::chrono::milliseconds limit);
    // Waits for the child to end, however long that takes, and returns its
    // exit code.
    Result<uint32_t> waitExitCode();

private:
    static Result<ChildProcess> startLine(const std::string& program, const std::string& line,
                                          const ChildOptions& options);
    ChildProcess(WinHandle process, DWORD id) : process_(std::move(process)), id_(id) {}

    WinHandle process_;
    DWORD id_ = 0;
};

// Starts program and waits for it to end, however long that takes: its
// exit code, or why it could not be started or waited for.
Result<uint32_t> runToEnd(const std::string& program, const std::vector<std::string>& args,
                          const ChildOptions& options);

}  // namespace qav
