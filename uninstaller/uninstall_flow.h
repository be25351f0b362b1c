#pragma once
// The uninstaller's whole run: the shortcuts, the uninstall registration
// and the program files removed, the operator's configuration, logs and
// receive capture kept, and the uninstaller itself and the then empty
// folder deleted by cmd once it has ended. It empties only a folder that
// is an installation: the registered install location, or the folder that
// holds the station program beside the uninstaller.

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace qav {

constexpr const char* kUninstallerCaption = "Uninstall QAV v1.0 BETA";

class UninstallerPlatform {
public:
    virtual ~UninstallerPlatform() = default;
    // A box with the uninstaller's caption; the button pressed.
    virtual int box(const std::string& text, unsigned style) = 0;
    virtual std::string env(const std::string& name) = 0;
    // The running uninstaller's full path.
    virtual std::string selfPath() = 0;
    // InstallLocation of the uninstall registration, "" when there is none.
    virtual std::string registeredInstallLocation() = 0;
    virtual std::string systemProgram(const std::string& relative) = 0;
    // Runs program, hidden or not, and waits for it; the outcome is not needed.
    virtual void run(const std::string& program, const std::vector<std::string>& args, bool hidden) = 0;
    // Starts program hidden with its arguments exactly as written and does
    // not wait for it.
    virtual void startDetached(const std::string& program, const std::string& arguments) = 0;
};

// Whether a file of the install folder is the operator's and stays: the
// configuration, the log and its rotated copy, the last receive capture,
// in any letter case.
bool isKeptFile(const std::string& name);

// cmd's line that, once the uninstaller has ended, deletes it and then
// removes the install folder if nothing else is left in it.
std::string selfDeleteCommand(const std::string& self, const std::string& folder);

void runUninstaller(UninstallerPlatform& platform);

}  // namespace qav
