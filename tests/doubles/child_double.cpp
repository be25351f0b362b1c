// A child process for the Windows tests of starting and ending children.
// What it does depends on its first argument:
//
//   report CODE ARG...      writes "cwd=", "show=" (the window state it was
//                           asked for, -1 when none), "console=" (1 when it
//                           has a console window) and one "arg=" line per
//                           ARG to standard output, one line to standard
//                           error, and exits with CODE
//   hang                    writes "hanging" to standard output and runs
//                           until it is ended
//   inherits HANDLE         exits with 0 when the handle value (decimal) is
//                           open in this process, 1 when it is not
//   spawn job|free PROGRAM ARG...
//                           starts PROGRAM as its own child, inside its job
//                           object or not, writes "pid=" and the child's
//                           process ID, and ends itself abruptly with 3
//   hamlib MODEL PORT       starts a Hamlib session as the station does for
//                           that radio, writes "started" or the error, and
//                           ends itself abruptly with 3, the session open

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/child_process_win.h"
#include "common/wstr.h"
#include "station/config/config.h"
#include "station/ptt/hamlib_session.h"

namespace {

void writeTo(DWORD which, const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int report(const std::vector<std::string>& args) {
    wchar_t cwd[MAX_PATH];
    DWORD cwdLen = GetCurrentDirectoryW(MAX_PATH, cwd);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    GetStartupInfoW(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) != 0 ? si.wShowWindow : -1;
    std::string text = "cwd=" + qav::narrow(std::wstring(cwd, cwdLen)) + "\n";
    text += "show=" + std::to_string(show) + "\n";
    text += "console=" + std::to_string(GetConsoleWindow() != nullptr ? 1 : 0) + "\n";
    for (size_t i = 2; i < args.size(); ++i) text += "arg=" + args[i] + "\n";
    writeTo(STD_OUTPUT_HANDLE, text);
    writeTo(STD_ERROR_HANDLE, "child double: done\n");
    return std::atoi(args[1].c_str());
}

int inherits(const std::string& value) {
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(value.c_str(), nullptr, 10)));
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) ? 0 : 1;
}

int spawn(const std::vector<std::string>& args) {
    qav::ChildOptions options;
    options.EndWithThisProcess = args[1] == "job";
    std::vector<std::string> rest(args.begin() + 3, args.end());
    qav::Result<qav::ChildProcess> child = qav::ChildProcess::start(args[2], rest, options);
    if (!child.ok()) {
        writeTo(STD_ERROR_HANDLE, child.Err.message() + "\n");
        return 2;
    }
    writeTo(STD_OUTPUT_HANDLE, "pid=" + std::to_string(child.Value.id()) + "\n");
    TerminateProcess(GetCurrentProcess(), 3);
    return 3;
}

int hamlib(const std::vector<std::string>& args) {
    qav::Config cfg = qav::defaultConfig();
    cfg.Keying = "HAMLIB PTT";
    cfg.RigModel = std::atoi(args[1].c_str());
    cfg.RigName = "Radio " + args[1];
    cfg.RigCOM = args[2];
    qav::DiagnosticLog log(qav::logPath());
    qav::LogEvents logged(&log);
    qav::Result<qav::HamlibSession> session = qav::startHamlib(cfg, log.path(), logged);
    writeTo(STD_OUTPUT_HANDLE, session.ok() ? std::string("started\n") : session.Err.message() + "\n");
    TerminateProcess(GetCurrentProcess(), 3);
    return 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(qav::narrow(argv[i]));
    if (args.size() >= 2 && args[0] == "report") return report(args);
    if (args.size() == 1 && args[0] == "hang") {
        writeTo(STD_OUTPUT_HANDLE, "hanging\n");
        Sleep(INFINITE);
    }
    if (args.size() == 2 && args[0] == "inherits") return inherits(args[1]);
    if (args.size() >= 3 && args[0] == "spawn") return spawn(args);
    if (args.size() == 3 && args[0] == "hamlib") return hamlib(args);
    writeTo(STD_ERROR_HANDLE, "child double: unknown request\n");
    return 100;
}
