#include "uninstaller/uninstall_flow.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "common/box_style.h"
#include "common/case_fold.h"
#include "common/exe_dir.h"
#include "common/format.h"
#include "installer/payload_names.h"
#include "setup_kit/file_tree.h"
#include "setup_kit/powershell.h"

namespace qav {

namespace {

constexpr const char* kShortcutName = "QAV v1.0 BETA.lnk";
constexpr const char* kUninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QAV_v1.0_BETA";

// A Windows path as the parts Windows reads in it: how it is rooted (no
// separator, one, or two as in \\server\share), then its names with "."
// dropped and ".." taking the name before it away.
std::vector<std::string> pathParts(std::string path) {
    for (char& c : path) c = c == '/' ? '\\' : c;
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) path = "\\\\" + path.substr(8);
    else if (path.rfind("\\\\?\\", 0) == 0) path = path.substr(4);
    size_t at = 0;
    while (at < path.size() && path[at] == '\\') ++at;
    std::vector<std::string> parts = {std::string(std::min<size_t>(at, 2), '\\')};
    while (at < path.size()) {
        size_t end = path.find('\\', at);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(at, end - at);
        // ".." goes no higher than the root or a drive.
        const bool atDrive = parts.size() == 2 && parts[1].size() == 2 && parts[1][1] == ':';
        if (name == "..") {
            if (parts.size() > 1 && !atDrive) parts.pop_back();
        } else if (!name.empty() && name != ".") {
            parts.push_back(name);
        }
        at = end + 1;
    }
    return parts;
}

// Whether the first parts of path are folder's, letter case ignored.
bool startsWithParts(const std::vector<std::string>& path, const std::vector<std::string>& folder) {
    if (path.size() < folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (!equalFold(path[i], folder[i])) return false;
    return true;
}

std::string startMenuPrograms(const std::string& appData) {
    return joinPath(joinPath(joinPath(joinPath(appData, "Microsoft"), "Windows"), "Start Menu"), "Programs");
}

std::string parentOf(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? std::string(".") : path.substr(0, sep);
}

void removeSpecialFolderShortcut(UninstallerPlatform& platform, const std::string& folder) {
    std::string script = format(
        "$ws=New-Object -ComObject WScript.Shell; $folder=$ws.SpecialFolders.Item('%s'); if (-not "
        "[string]::IsNullOrWhiteSpace($folder)) { Remove-Item -LiteralPath (Join-Path $folder '%s') -Force "
        "-ErrorAction SilentlyContinue }",
        psQuote(folder).c_str(), psQuote(kShortcutName).c_str());
    platform.run(platform.systemProgram(kPowershellProgram), powershellArgs(script), true);
}

// The registered installation's shortcuts, wherever the shell keeps them
// or the installer fell back to, and its registration.
void removeRegisteredShortcutsAndRegistration(UninstallerPlatform& platform) {
    const std::string appData = platform.env("APPDATA");
    const std::string profile = platform.env("USERPROFILE");
    removeSpecialFolderShortcut(platform, "Programs");
    removeSpecialFolderShortcut(platform, "Desktop");
    if (!appData.empty()) removeIfExists(joinPath(startMenuPrograms(appData), kShortcutName));
    if (!profile.empty()) removeIfExists(joinPath(joinPath(profile, "Desktop"), kShortcutName));
    platform.run(platform.systemProgram("reg.exe"), {"delete", kUninstallKey, "/f"}, false);
}

// From a folder that is not the registered installation: the shortcuts of
// the installer's name that lead into this folder (the operator's own, or
// an earlier installation's here whose registration is gone), which would
// lead nowhere once its programs are removed. Any other is the registered
// installation's, or leads somewhere this uninstaller knows nothing of.
void removeShortcutsInto(UninstallerPlatform& platform, const std::string& folder) {
    std::vector<std::string> places = {platform.specialFolder("Programs"), platform.specialFolder("Desktop")};
    if (std::string appData = platform.env("APPDATA"); !appData.empty()) places.push_back(startMenuPrograms(appData));
    if (std::string profile = platform.env("USERPROFILE"); !profile.empty())
        places.push_back(joinPath(profile, "Desktop"));
    std::vector<std::string> looked;
    for (const std::string& place : places) {
        if (place.empty() || std::any_of(looked.begin(), looked.end(),
                                         [&](const std::string& p) { return sameWindowsPath(p, place); }))
            continue;
        looked.push_back(place);
        const std::string link = joinPath(place, kShortcutName);
        if (!isRegularFile(link)) continue;
        const std::string target = platform.shortcutTarget(link);
        if (!target.empty() && windowsPathWithin(target, folder)) removeIfExists(link);
    }
}

}  // namespace

bool sameWindowsPath(const std::string& a, const std::string& b) {
    const std::vector<std::string> pa = pathParts(a), pb = pathParts(b);
    return pa.size() == pb.size() && startsWithParts(pa, pb);
}

bool windowsPathWithin(const std::string& path, const std::string& folder) {
    return startsWithParts(pathParts(path), pathParts(folder));
}

bool isInstalledName(const std::string& name) {
    if (equalIgnoringAsciiCase(name, "Hamlib")) return true;
    for (const char* installed : kPayloadNames)
        if (equalIgnoringAsciiCase(name, installed)) return true;
    return false;
}

bool isKeptFile(const std::string& name) {
    for (const char* kept : {"qav_v1.0_beta.cfg", "qav_v1.0_beta.log", "qav_v1.0_beta.log.1", "qav_v1.0_beta_last_rx.wav"})
        if (equalIgnoringAsciiCase(name, kept)) return true;
    return false;
}

std::string selfDeleteCommand(const std::string& ping, const std::string& self, const std::string& folder) {
    return "\"" + ping + "\" 127.0.0.1 -n 2 >nul & del /f /q \"" + self + "\" >nul 2>&1 & rmdir \"" + folder +
           "\" >nul 2>&1";
}

void runUninstaller(UninstallerPlatform& platform) {
    const std::string self = platform.selfPath();
    const std::string folder = parentOf(self);
    const std::string registered = platform.registeredInstallLocation();
    const bool registeredFolder = !registered.empty() && sameWindowsPath(folder, registered);
    if (!registeredFolder && !isRegularFile(joinPath(folder, "QAV_v1.0_BETA.exe"))) {
        platform.box("This folder is not a QAV v1.0 BETA installation, so nothing was removed:\r\n" + folder +
                         "\r\n\r\nUninstall QAV from the Windows list of installed programs, or run the uninstaller "
                         "in the QAV folder.",
                     kBoxWarning);
        return;
    }

    if (platform.box("Remove QAV v1.0 BETA program files?\r\n\r\nYour QAV_v1.0_BETA.cfg, .log, and Last_RX.wav files "
                     "will be preserved.",
                     kBoxQuestion) != kAnswerYes)
        return;

    if (registeredFolder) removeRegisteredShortcutsAndRegistration(platform);
    else removeShortcutsInto(platform, folder);

    // Files in use stay behind without a word; so does the folder then.
    // A copy of the programs in a folder of the operator's own (the
    // Desktop, Downloads, a USB stick) takes only what the installer puts
    // into a folder with it: everything else there is the operator's.
    Result<std::vector<std::string>> names = listFolder(folder);
    for (const std::string& name : names.ok() ? names.Value : std::vector<std::string>()) {
        std::string path = joinPath(folder, name);
        if (isKeptFile(name) || sameWindowsPath(path, self)) continue;
        if (!registeredFolder && !isInstalledName(name)) continue;
        (void)removeTree(path);  // what is in use stays, as the comment above says
    }

    std::string removed = "QAV v1.0 BETA program files were removed.\r\n\r\nAny saved configuration/log/RX capture "
                          "files were left in:\r\n" + folder;
    if (!registered.empty() && !registeredFolder)
        removed += "\r\n\r\nQAV v1.0 BETA installed in:\r\n" + registered +
                   "\r\nwas left as it is, with its shortcuts and its entry in the installed programs.";
    platform.box(removed, kBoxInformation);
    // cmd works in the system folder: started in the folder it is to
    // remove, as when the uninstaller was opened from there, it would hold
    // that folder open and its rmdir would fail. /S with the outer quotes:
    // cmd drops exactly those and runs the line as written.
    const std::string line = selfDeleteCommand(platform.systemProgram("ping.exe"), self, folder);
    if (Error e = platform.startDetached(platform.systemProgram("cmd.exe"), "/S /C \"" + line + "\"",
                                         platform.systemFolder()))
        platform.box("QAV v1.0 BETA program files were removed, but the uninstaller could not delete itself:\r\n" +
                         e.message() + "\r\n\r\nDelete it by hand from:\r\n" + folder,
                     kBoxWarning);
}

}  // namespace qav
