// QAV_v1.0_BETA_Setup_Win64: installs QAV for the current user from the
// payload it carries.

#include <windows.h>

#include "common/child_process_win.h"
#include "installer/install_flow.h"
#include "installer/payload_win.h"
#include "setup_kit/environment.h"
#include "setup_kit/msg_win.h"
#include "setup_kit/system_folder_win.h"

namespace {

class WindowsInstaller : public qav::InstallerPlatform {
public:
    int box(const std::string& text, unsigned style) override { return qav::msg(qav::kInstallerCaption, text, style); }
    std::string env(const std::string& name) override { return qav::envVar(name); }
    std::string systemProgram(const std::string& relative) override { return qav::systemProgram(relative); }
    qav::Result<uint32_t> run(const std::string& program, const std::vector<std::string>& args) override {
        return qav::runToEnd(program, args, qav::ChildOptions{});
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    WindowsInstaller platform;
    qav::runInstaller(qav::payloadArchive(), platform);
    return 0;
}
