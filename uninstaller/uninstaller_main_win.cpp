// QAV_v1.0_BETA_Uninstall: removes QAV for the current user, keeping the
// operator's files.

#include <windows.h>

#include "common/child_process_win.h"
#include "common/exe_dir.h"
#include "common/wstr.h"
#include "setup_kit/environment.h"
#include "setup_kit/msg_win.h"
#include "setup_kit/system_folder_win.h"
#include "uninstaller/uninstall_flow.h"

namespace {

class WindowsUninstaller : public qav::UninstallerPlatform {
public:
    int box(const std::string& text, unsigned style) override { return qav::msg(qav::kUninstallerCaption, text, style); }
    std::string env(const std::string& name) override { return qav::envVar(name); }
    std::string selfPath() override { return qav::exePath(); }

    std::string registeredInstallLocation() override {
        const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QAV_v1.0_BETA";
        DWORD bytes = 0;
        // A first call without a buffer yields the size in bytes. A missing key or value, or one
        // that is not a string, ends in "", which the flow takes as not registered.
        if (RegGetValueW(HKEY_CURRENT_USER, key, L"InstallLocation", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return std::string();
        // Bytes become wide characters plus one spare: 20 bytes give 10 + 1 = 11. If the value
        // grows between the calls, the second fails and "" is returned.
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegGetValueW(HKEY_CURRENT_USER, key, L"InstallLocation", RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
            ERROR_SUCCESS)
            return std::string();
        // Cuts the terminator and the spare, in that example from 11 to 9 characters; left in, the
        // zeros would count as part of the path and spoil comparisons.
        value.resize(wcsnlen(value.c_str(), value.size()));
        return qav::narrow(value);
    }

    std::string systemProgram(const std::string& relative) override { return qav::systemProgram(relative); }
    std::string systemFolder() override { return qav::systemFolder(); }

    void run(const std::string& program, const std::vector<std::string>& args, bool hidden) override {
        qav::ChildOptions options;
        options.Hidden = hidden;
        // Removing what may not be there (a shortcut, the registration)
        // fails as often as it succeeds; the flow goes on either way.
        (void)qav::runToEnd(program, args, options);
    }

    qav::Error startDetached(const std::string& program, const std::string& arguments,
                             const std::string& workDir) override {
        qav::ChildOptions options;
        options.WorkDir = workDir;
        // The argument text goes through unchanged because cmd has quoting rules of its own, which
        // the usual per-argument quoting would upset.
        return qav::ChildProcess::startWithArgumentText(program, arguments, options).Err;
    }
};

}  // namespace

// Returns 0 whatever the outcome, which the user learns from the boxes. Nothing slow should follow
// runUninstaller: the detached cmd waits only for a short ping before deleting this program, and
// Windows refuses that while it is running.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    WindowsUninstaller platform;
    qav::runUninstaller(platform);
    return 0;
}
