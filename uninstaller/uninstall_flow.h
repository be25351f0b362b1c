#pragma once
// The uninstaller's whole run: the shortcuts, the uninstall registration
// and the program files removed, the operator's configuration, logs and
// receive capture kept, and the uninstaller itself and the then empty
// folder deleted by cmd once it has ended. It empties only the registered
// install location. From a folder that holds the station program beside
// it but is not registered (a copy for portable use) it removes only what
// the installer puts into a folder, and from any other folder nothing.
// The Start-menu and Desktop shortcuts and the uninstall registration
// belong to the registered installation: run anywhere else, the
// uninstaller leaves them to it and removes only a shortcut that leads into
// its own folder.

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
    // The user's special folder "Programs" (of the Start menu) or
    // "Desktop", "" when it cannot be found.
    virtual std::string specialFolder(const std::string& name) = 0;
    // The target of the shortcut file at link, "" when it is none or cannot
    // be read.
    virtual std::string shortcutTarget(const std::string& link) = 0;
    virtual std::string systemProgram(const std::string& relative) = 0;
    // The system folder itself, e.g. "C:\Windows\system32".
    virtual std::string systemFolder() = 0;
    // Runs program, hidden or not, and waits for it; the outcome is not needed.
    virtual void run(const std::string& program, const std::vector<std::string>& args, bool hidden) = 0;
    // Starts program hidden, in the folder workDir, with its arguments
    // exactly as written, and does not wait for it; why it could not start.
    virtual Error startDetached(const std::string& program, const std::string& arguments,
                                const std::string& workDir) = 0;
};

// Windows paths compared as Windows compares them: either slash, doubled
// separators, "." and ".." and a trailing separator make no difference,
// letter case is ignored, and "\\?\" is the path after it.
bool sameWindowsPath(const std::string& a, const std::string& b);
// Whether path is folder or lies below it (C:\QAV2 is not below C:\QAV).
bool windowsPathWithin(const std::string& path, const std::string& folder);

// Whether a file of the install folder is the operator's and stays: the
// configuration, the log and its rotated copy, the last receive capture,
// in any letter case.
bool isKeptFile(const std::string& name);

// Whether a name is one the installer puts into the install folder: a file
// of its payload or the Hamlib folder, in any letter case.
bool isInstalledName(const std::string& name);

// cmd's line that, once the uninstaller has ended, deletes it and then
// removes the install folder if nothing else is left in it; ping, which
// makes the wait, by its full path.
std::string selfDeleteCommand(const std::string& ping, const std::string& self, const std::string& folder);

void runUninstaller(UninstallerPlatform& platform);

}  // namespace qav
