#pragma once
// The installer's whole run for the current user: the payload unpacked into
// %LOCALAPPDATA%\Programs\QAV, the Start-menu and Desktop shortcuts, the
// uninstall registration, and the Hamlib runtime provisioned silently.
// It never rolls back: what a failure leaves stays.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace qav {

constexpr const char* kInstallerCaption = "QAV v1.0 BETA Setup";
constexpr const char* kUninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QAV_v1.0_BETA";
constexpr const char* kShortcutName = "QAV v1.0 BETA.lnk";
constexpr const char* kPublisher = "Q0ZZZ";

// What the run needs from the system; the installer's own binds Windows,
// the tests bind fakes.
class InstallerPlatform {
public:
    virtual ~InstallerPlatform() = default;
    // A box with the installer's caption; the button pressed.
    virtual int box(const std::string& text, unsigned style) = 0;
    virtual std::string env(const std::string& name) = 0;
    // A program of Windows by its path below the system folder.
    virtual std::string systemProgram(const std::string& relative) = 0;
    // Runs program with its window hidden and waits for it: its exit code
    // or why it could not be started.
    virtual Result<uint32_t> run(const std::string& program, const std::vector<std::string>& args) = 0;
};

// Unpacks the payload below folder; an unsafe name fails with
// "unsafe payload path: " and the name as stored.
Error extractPayload(std::string_view payload, const std::string& folder);

void runInstaller(std::string_view payload, InstallerPlatform& platform);

}  // namespace qav
