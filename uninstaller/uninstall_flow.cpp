#include "uninstaller/uninstall_flow.h"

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

// Windows paths compared as Windows does: either slash, no trailing one,
// letter case ignored.
bool samePath(std::string a, std::string b) {
    for (std::string* p : {&a, &b}) {
        for (char& c : *p) c = c == '/' ? '\\' : c;
        while (p->size() > 1 && p->back() == '\\') p->pop_back();
    }
    return equalFold(a, b);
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

}  // namespace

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
    std::string registered = platform.registeredInstallLocation();
    const bool registeredFolder = !registered.empty() && samePath(folder, registered);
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

    const std::string appData = platform.env("APPDATA");
    const std::string profile = platform.env("USERPROFILE");
    removeSpecialFolderShortcut(platform, "Programs");
    removeSpecialFolderShortcut(platform, "Desktop");
    if (!appData.empty())
        removeIfExists(joinPath(
            joinPath(joinPath(joinPath(joinPath(appData, "Microsoft"), "Windows"), "Start Menu"), "Programs"),
            kShortcutName));
    if (!profile.empty()) removeIfExists(joinPath(joinPath(profile, "Desktop"), kShortcutName));

    platform.run(platform.systemProgram("reg.exe"), {"delete", kUninstallKey, "/f"}, false);

    // Files in use stay behind without a word; so does the folder then.
    // A copy of the programs in a folder of the operator's own (the
    // Desktop, Downloads, a USB stick) takes only what the installer puts
    // into a folder with it: everything else there is the operator's.
    Result<std::vector<std::string>> names = listFolder(folder);
    for (const std::string& name : names.ok() ? names.Value : std::vector<std::string>()) {
        std::string path = joinPath(folder, name);
        if (isKeptFile(name) || samePath(path, self)) continue;
        if (!registeredFolder && !isInstalledName(name)) continue;
        (void)removeTree(path);  // what is in use stays, as the comment above says
    }

    platform.box("QAV v1.0 BETA program files were removed.\r\n\r\nAny saved configuration/log/RX capture files were "
                 "left in:\r\n" + folder,
                 kBoxInformation);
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
