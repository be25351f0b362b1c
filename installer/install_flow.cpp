/*
 * Carries an installation from the first question to the closing box. Files are written directly
 * to disk, while boxes, environment variables and child programs go through InstallerPlatform. Up
 * to the end of the extraction a failure shows an error box and ends the run; after it the program
 * counts as installed, so a failure only brings a warning. The small helpers turn a child's exit
 * code into an Error, which tests true when something failed.
 */
#include "installer/install_flow.h"

#include "common/box_style.h"
#include "common/exe_dir.h"
#include "common/format.h"
#include "installer/shortcut_scripts.h"
#include "setup_kit/file_tree.h"
#include "setup_kit/powershell.h"
#include "setup_kit/unzip.h"

namespace qav {

namespace {

// One value serves the Start-menu link, the Desktop link and the Desktop fallback, so all of them
// point at the same files.
struct Shortcut {
    std::string Target;
    std::string WorkDir;
    std::string Icon;
};

// A failed run's text: why the program did not start, or its exit status.
Error runToSuccess(InstallerPlatform& platform, const std::string& program, const std::vector<std::string>& args) {
    Result<uint32_t> code = platform.run(program, args);
    if (!code.ok()) return code.Err;
    if (code.Value != 0) return Error::fail(format("exit status %u", code.Value));
    return Error();
}

Error runPowershell(InstallerPlatform& platform, const std::string& script) {
    return runToSuccess(platform, platform.systemProgram(kPowershellProgram), powershellArgs(script));
}

// The folder is a name such as "Programs" or "Desktop" that the script itself looks up in Windows,
// so no path is known here.
Error createSpecialFolderShortcut(InstallerPlatform& platform, const std::string& folder, const Shortcut& s) {
    return runPowershell(platform, specialFolderShortcutScript(folder, kShortcutName, s.Target, s.WorkDir, s.Icon));
}

// Takes the link's full path. The parent folder is made first, because saving a shortcut does not
// create it.
Error createShortcut(InstallerPlatform& platform, const std::string& link, const Shortcut& s) {
    if (Error e = makeFolders(utf8Path(fsPath(link).parent_path()))) return e;
    return runPowershell(platform, shortcutScript(link, s.Target, s.WorkDir, s.Icon));
}

// The failure's text starts with the value's name.
Error regAdd(InstallerPlatform& platform, const std::string& name, const char* type, const std::string& data) {
    // With /f reg.exe overwrites an existing value without asking; on a reinstall it would
    // otherwise wait for an answer in a hidden window.
    return runToSuccess(platform, platform.systemProgram("reg.exe"),
                        {"add", kUninstallKey, "/v", name, "/t", type, "/d", data, "/f"})
        .prefixed(name + ": ");
}

// Every value is written, whatever became of the one before; the first
// failure is the one told.
Error registerUninstaller(InstallerPlatform& platform, const std::string& install) {
    // The uninstall command is quoted because the install path may hold spaces. The two DWORD
    // values tell Windows to offer neither Modify nor Repair.
    const struct {
        const char* Name;
        const char* Type;
        std::string Data;
    } values[] = {
        {"DisplayName", "REG_SZ", "QAV v1.0 BETA"},
        {"DisplayVersion", "REG_SZ", "1.0 BETA"},
        {"Publisher", "REG_SZ", kPublisher},
        {"InstallLocation", "REG_SZ", install},
        {"UninstallString", "REG_SZ", "\"" + joinPath(install, "QAV_v1.0_BETA_Uninstall.exe") + "\""},
        {"NoModify", "REG_DWORD", "1"},
        {"NoRepair", "REG_DWORD", "1"},
    };
    // If DisplayVersion and Publisher both fail, only DisplayVersion's error is kept.
    Error first;
    for (const auto& v : values) {
        Error e = regAdd(platform, v.Name, v.Type, v.Data);
        if (!first) first = e;
    }
    return first;
}

}  // namespace

Error extractPayload(std::string_view payload, const std::string& folder) {
    return unzipTo(payload, folder, "unsafe payload path");
}

// Nothing is returned: the user learns the outcome from the boxes alone. The order matters, since
// the shortcuts, the registration and the Hamlib tool all refer to files the extraction puts in
// place.
void runInstaller(std::string_view payload, InstallerPlatform& platform) {
    if (platform.box("Install QAV v1.0 BETA for the current Windows user?\r\n\r\nFresh installations start with blank "
                     "callsign/COM/radio settings and Receive Only. Existing QAV v1.0 BETA settings are preserved "
                     "during reinstall or upgrade.",
                     kBoxQuestion) != kAnswerYes)
        return;

    std::string local = platform.env("LOCALAPPDATA");
    if (local.empty()) {
        platform.box("LOCALAPPDATA is not available. Setup cannot continue.", kBoxError);
        return;
    }
    const std::string install = joinPath(joinPath(local, "Programs"), "QAV");
    if (Error e = makeFolders(install)) {
        platform.box("Unable to create install folder:\r\n" + e.message(), kBoxError);
        return;
    }
    if (Error e = extractPayload(payload, install)) {
        platform.box("Installation failed while extracting QAV files:\r\n" + e.message(), kBoxError);
        return;
    }

    const Shortcut shortcut{joinPath(install, "QAV_v1.0_BETA.exe"), install, joinPath(install, "QAV_v1.0_BETA.ico")};
    if (Error e = createSpecialFolderShortcut(platform, "Programs", shortcut))
        platform.box("QAV installed, but the Start Menu shortcut could not be created:\r\n" + e.message(), kBoxWarning);

    if (platform.box("Create a Desktop shortcut?", kBoxQuestion) == kAnswerYes) {
        // The first error is kept for the warning; whatever goes wrong in the fallback is not
        // shown.
        if (Error first = createSpecialFolderShortcut(platform, "Desktop", shortcut)) {
            std::string profile = platform.env("USERPROFILE");
            // createShortcut's Error is true on failure, hence the negation. Without USERPROFILE
            // the && skips the call and the fallback counts as failed.
            bool fallback = !profile.empty() &&
                            !createShortcut(platform, joinPath(joinPath(profile, "Desktop"), kShortcutName), shortcut);
            if (!fallback)
                platform.box("QAV installed, but the Desktop shortcut could not be created:\r\n" + first.message(),
                             kBoxWarning);
        }
    }

    if (Error e = registerUninstaller(platform, install))
        platform.box("QAV installed, but it could not be registered in the Windows list of installed programs:\r\n" +
                         e.message() +
                         "\r\n\r\nTo remove it later, run QAV_v1.0_BETA_Uninstall.exe in the install folder.",
                     kBoxWarning);

    // The tool's parseArgs reads these two arguments; the target needs no quotes of its own here,
    // as it is passed as one element of the list.
    Result<uint32_t> hamlib = platform.run(joinPath(install, "QAV_v1.0_BETA_Hamlib_Setup.exe"),
                                           {"--target=" + joinPath(install, "Hamlib"), "--silent"});
    // A tool that did not start and one that exited non-zero get the same warning, which takes the
    // place of the completion box.
    if (!hamlib.ok() || hamlib.Value != 0) {
        platform.box("QAV installed successfully.\r\n\r\nHamlib was not provisioned automatically. Hamlib PTT will "
                     "require the included QAV_v1.0_BETA_Hamlib_Setup.exe utility. VOX, External Interface, and "
                     "Receive Only do not require Hamlib.",
                     kBoxWarning);
        return;
    }
    platform.box("QAV v1.0 BETA installation is complete.\r\n\r\nInstalled to:\r\n" + install +
                     "\r\n\r\nThe User Manual is installed in the QAV folder and is also included in the website "
                     "download package.",
                 kBoxInformation);
}

}  // namespace qav
