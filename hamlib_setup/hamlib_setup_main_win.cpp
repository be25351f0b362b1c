// QAV_v1.0_BETA_Hamlib_Setup: places a Hamlib runtime beside the station.

#include <windows.h>

#include <string>
#include <vector>

#include "common/child_process_win.h"
#include "common/exe_dir.h"
#include "common/wstr.h"
#include "hamlib_setup/download_win.h"
#include "hamlib_setup/hamlib_provision.h"
#include "setup_kit/environment.h"
#include "setup_kit/msg_win.h"
#include "setup_kit/system_folder_win.h"
#include "setup_kit/temp_folder.h"

namespace {

using namespace std::chrono_literals;

class WindowsHamlibSetup : public qav::HamlibSetupPlatform {
public:
    void showBox(const std::string& caption, const std::string& text, unsigned style) override {
        qav::msg(caption, text, style);
    }

    std::string env(const std::string& name) override { return qav::envVar(name); }

    qav::Result<std::string> tempDir() override { return qav::systemTempDir(); }

    qav::Error download(const std::string& url, const std::string& path) override {
        return qav::download(url, path, 120s, qav::kMaxHamlibArchiveSize);
    }

    // Its window shows and its outcome does not matter (none running is the
    // usual case): a rigctld already running would go on with the files the
    // copy replaced.
    void endRigctld() override {
        qav::ChildOptions options;
        options.Hidden = false;
        (void)qav::runToEnd(qav::systemProgram("taskkill.exe"), {"/IM", "rigctld.exe", "/F"}, options);
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::string> args;
    for (int i = 1; i < __argc; ++i) args.push_back(qav::narrow(__wargv[i]));
    qav::HamlibSetupArgs parsed = qav::parseArgs(args, qav::joinPath(qav::exeDir(), "Hamlib"));
    WindowsHamlibSetup platform;
    return qav::runHamlibSetup(parsed, qav::kHamlibRelease, platform);
}
