/*
 * Runs the uninstall flow against a fake platform and a real temporary folder, so that files are
 * truly deleted while boxes, programs and the self-delete are only recorded. The fixture lays out
 * an installation with both shortcuts; a test changes the answer, the registered folder, the
 * shortcut targets or the files, calls runUninstaller, and then compares what is left on disk with
 * what the fake has recorded. The layout must come before the changes, because laying it out
 * replaces the fake as a whole. The tests at the end check the path comparison and the kept names
 * directly, without a platform.
 */
#include "uninstaller/uninstall_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "common/box_style.h"
#include "common/exe_dir.h"
#include "common/files.h"
#include "common/test_temp_folder.h"
#include "installer/payload_names.h"
#include "setup_kit/file_tree.h"

namespace qav {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// One program the flow asked to run. Nothing is executed, so a file that is gone after a run was
// deleted by the flow itself.
struct RunCall {
    std::string Program;
    std::vector<std::string> Args;
    bool Hidden;
};

// Answers from plain fields that a test sets beforehand and keeps every request in call order, so
// that a test can check what was asked for as well as what was not.
class FakeUninstallerPlatform : public UninstallerPlatform {
public:
    int box(const std::string& text, unsigned style) override {
        Boxes.push_back(text);
        Styles.push_back(style);
        // Only the question box gets the test's answer; the other boxes return 1 whatever Answer
        // holds, so a changed Answer cannot leak into them.
        return style == kBoxQuestion ? Answer : 1;
    }
    std::string env(const std::string& name) override {
        auto it = Env.find(name);
        // A variable the test has not set reads as empty instead of being added to the map.
        return it == Env.end() ? std::string() : it->second;
    }
    std::string selfPath() override { return Self; }
    std::string registeredInstallLocation() override { return Registered; }
    std::string specialFolder(const std::string& name) override {
        auto it = Special.find(name);
        return it == Special.end() ? std::string() : it->second;
    }
    std::string shortcutTarget(const std::string& link) override {
        // Noted before the lookup, so a shortcut without a listed target counts as read too.
        Read.push_back(link);
        // Compared as Windows paths, not by a map lookup: the flow may spell the link with other
        // slashes or letter case than the test, and an exact search would then miss it.
        for (const auto& [path, target] : Targets)
            if (sameWindowsPath(path, link)) return target;
        return std::string();
    }
    // The made-up SYS prefix shows in the expected command lines that a program was asked for by
    // its system path and not by its bare name.
    std::string systemProgram(const std::string& relative) override { return "SYS\\" + relative; }
    std::string systemFolder() override { return "SYS"; }
    void run(const std::string& program, const std::vector<std::string>& args, bool hidden) override {
        Runs.push_back({program, args, hidden});
    }
    Error startDetached(const std::string& program, const std::string& arguments, const std::string& workDir) override {
        // Joined into one string so that a test sees the argument text exactly as passed. Its
        // quotes matter: with /S, cmd strips the first and the last one and leaves those around
        // the paths inside.
        Detached.push_back(program + " " + arguments + " in " + workDir);
        // Holds no error unless a test sets one, so the self-delete counts as started.
        return StartError;
    }

    int Answer = kAnswerYes;
    std::map<std::string, std::string> Env;
    std::string Self;
    std::string Registered;
    std::map<std::string, std::string> Special;  // by special folder name
    std::map<std::string, std::string> Targets;  // by shortcut path
    std::vector<std::string> Read;               // the shortcuts read, in order
    std::vector<std::string> Boxes;
    std::vector<unsigned> Styles;
    std::vector<RunCall> Runs;
    std::vector<std::string> Detached;
    Error StartError;
};

class UninstallerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, and the members below are initialised before
    // this body runs, so folder is already set when lay uses it.
    UninstallerTest() { lay(); }
    // The installation as the installer leaves it, its shortcuts included,
    // and a platform that has seen nothing yet.
    void lay() {
        // Must also succeed when the folder does not exist yet, as on the call from the
        // constructor. It clears only the install folder; the shortcuts lie outside it and are
        // written anew below.
        EXPECT_FALSE(removeTree(folder));
        // Drops the records and settings of an earlier run; whatever a test sets on the platform
        // has to be set after this.
        platform = FakeUninstallerPlatform{};
        EXPECT_FALSE(makeFolders(joinPath(folder, "Hamlib")));
        // The operator's files are laid in mixed letter case on purpose: a comparison that minded
        // case would delete them. Each file holds its own name as its content.
        for (const char* name : {"QAV_v1.0_BETA.exe", "QAV_v1.0_BETA_Uninstall.exe", "QAV_v1.0_BETA_Hamlib_Setup.exe",
                                 "README.txt", "QAV_V1.0_BETA.CFG", "qav_v1.0_beta.log", "QAV_v1.0_BETA.LOG.1",
                                 "Qav_V1.0_Beta_Last_Rx.WAV", "Hamlib/rigctld.exe", "Hamlib/libhamlib-4.dll"})
            EXPECT_FALSE(writeFile(joinPath(folder, name), name));
        platform.Self = joinPath(folder, "QAV_v1.0_BETA_Uninstall.exe");
        platform.Registered = folder;
        // The environment and the shell's special folders lead to the same two directories, as
        // they do on an ordinary profile, so each shortcut can be reached in two ways.
        platform.Env = {{"APPDATA", root.path("Roaming")}, {"USERPROFILE", root.path("Profile")}};
        platform.Special = {{"Programs", root.path("Roaming") + "/Microsoft/Windows/Start Menu/Programs"},
                            {"Desktop", root.path("Profile") + "/Desktop"}};
        for (const std::string& link : {startMenuLink(), desktopLink()}) {
            EXPECT_FALSE(makeFolders(utf8Path(fsPath(link).parent_path())));
            EXPECT_FALSE(writeFile(link, "link"));
        }
    }
    std::string startMenuLink() const {
        return root.path("Roaming") + "/Microsoft/Windows/Start Menu/Programs/QAV v1.0 BETA.lnk";
    }
    std::string desktopLink() const { return root.path("Profile") + "/Desktop/QAV v1.0 BETA.lnk"; }
    // Lists the top level only, so what lies inside a subfolder has to be checked by itself.
    std::vector<std::string> left() const { return listFolder(folder).Value; }

    TestTempFolder root;
    // Built from root, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::string folder = root.path("QAV");
    FakeUninstallerPlatform platform;
};

// What lay puts at the top level, in byte order, where capitals come before small letters:
// QAV_V1.0_BETA.CFG precedes QAV_v1.0_BETA.LOG.1 because V sorts before v. The comparison is by
// position, so a new file has to go in at its sorted place.
const std::vector<std::string> kEverything = {"Hamlib",
                                              "QAV_V1.0_BETA.CFG",
                                              "QAV_v1.0_BETA.LOG.1",
                                              "QAV_v1.0_BETA.exe",
                                              "QAV_v1.0_BETA_Hamlib_Setup.exe",
                                              "QAV_v1.0_BETA_Uninstall.exe",
                                              "Qav_V1.0_Beta_Last_Rx.WAV",
                                              "README.txt",
                                              "qav_v1.0_beta.log"};

TEST_F(UninstallerTest, RemovesEverythingButTheOperatorsFiles) {
    // A folder the installer never made: in the registered location it goes too, with its content,
    // since everything but the kept files is removed there.
    ASSERT_FALSE(makeFolders(joinPath(folder, "extra folder")));
    ASSERT_FALSE(writeFile(joinPath(joinPath(folder, "extra folder"), "file.txt"), "x"));
    runUninstaller(platform);
    // The uninstaller is still there because it cannot delete its own running program; that is
    // left to the cmd line checked below, which the fake does not run.
    EXPECT_THAT(left(), ElementsAre("QAV_V1.0_BETA.CFG", "QAV_v1.0_BETA.LOG.1", "QAV_v1.0_BETA_Uninstall.exe",
                                    "Qav_V1.0_Beta_Last_Rx.WAV", "qav_v1.0_beta.log"));
    // The PowerShell runs below are only recorded, so these links were deleted by the flow
    // directly; PowerShell is a second way to the same shortcuts.
    EXPECT_FALSE(isRegularFile(startMenuLink()));
    EXPECT_FALSE(isRegularFile(desktopLink()));

    // An ASSERT, since the checks below index into Runs and would read past its end if a run were
    // missing.
    ASSERT_EQ(platform.Runs.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const char* special = i == 0 ? "Programs" : "Desktop";
        EXPECT_EQ(platform.Runs[i].Program, "SYS\\WindowsPowerShell\\v1.0\\powershell.exe");
        EXPECT_TRUE(platform.Runs[i].Hidden);
        // The script asks the shell for the folder itself, skips an empty answer before joining a
        // path to it, and stays quiet when the link is already gone.
        EXPECT_THAT(platform.Runs[i].Args,
                    ElementsAre("-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                                std::string("$ws=New-Object -ComObject WScript.Shell; $folder=$ws.SpecialFolders.Item('") +
                                    special +
                                    "'); if (-not [string]::IsNullOrWhiteSpace($folder)) { Remove-Item -LiteralPath "
                                    "(Join-Path $folder 'QAV v1.0 BETA.lnk') -Force -ErrorAction SilentlyContinue }"));
    }
    EXPECT_EQ(platform.Runs[2].Program, "SYS\\reg.exe");
    EXPECT_THAT(platform.Runs[2].Args,
                ElementsAre("delete", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QAV_v1.0_BETA", "/f"));
    EXPECT_FALSE(platform.Runs[2].Hidden);

    EXPECT_THAT(platform.Styles, ElementsAre(kBoxQuestion, kBoxInformation));
    EXPECT_EQ(platform.Boxes[0],
              "Remove QAV v1.0 BETA program files?\r\n\r\nYour QAV_v1.0_BETA.cfg, .log, and Last_RX.wav files will be "
              "preserved.");
    EXPECT_EQ(platform.Boxes[1],
              "QAV v1.0 BETA program files were removed.\r\n\r\nAny saved configuration/log/RX capture files were left "
              "in:\r\n" + folder);
    // Working in the system folder, cmd holds nothing of the install
    // folder open; ping is the system's, not one found in a folder first.
    EXPECT_THAT(platform.Detached,
                ElementsAre("SYS\\cmd.exe /S /C \"\"SYS\\ping.exe\" 127.0.0.1 -n 2 >nul & del /f /q \"" +
                            platform.Self + "\" >nul 2>&1 & rmdir \"" + folder + "\" >nul 2>&1\" in SYS"));
}

TEST_F(UninstallerTest, AnsweringNoChangesNothing) {
    // The Windows value for No, which the fake hands back from the question box.
    platform.Answer = 7;
    runUninstaller(platform);
    EXPECT_EQ(left(), kEverything);
    EXPECT_TRUE(isRegularFile(desktopLink()));
    EXPECT_THAT(platform.Runs, IsEmpty());
    // No self-delete either: the uninstaller has to survive a refusal so that it can be run again.
    EXPECT_THAT(platform.Detached, IsEmpty());
}

// A copy of the programs on the Desktop, in Downloads or on a USB stick
// takes with it only what the installer puts into a folder; the
// operator's other files there stay, and so does the folder then.
TEST_F(UninstallerTest, ACopyOutsideTheRegisteredFolderRemovesOnlyWhatTheInstallerPutsThere) {
    // Registered somewhere else, while the station program still lies beside the uninstaller: that
    // pair makes this folder a portable copy, not a foreign folder.
    platform.Registered = root.path("Local") + "/Programs/QAV";
    // Taken from the installer's own list, so a payload file that isInstalledName does not know
    // stays behind and fails the list below.
    for (const char* name : kPayloadNames) ASSERT_FALSE(writeFile(joinPath(folder, name), name));
    // Where the file system ignores case this overwrites README.txt, elsewhere it is a second
    // file; it must be gone in both cases.
    ASSERT_FALSE(writeFile(joinPath(folder, "readme.TXT"), "the payload's, in another letter case"));
    ASSERT_FALSE(makeFolders(joinPath(folder, "Photos")));
    // README.md and QAV_v1.0_BETA.exe.bak come close to payload names, so matching by the start of
    // a name instead of the whole would delete them.
    for (const char* name : {"holiday.jpg", "Photos/beach.jpg", "README.md", "QAV_v1.0_BETA.exe.bak"})
        ASSERT_FALSE(writeFile(joinPath(folder, name), name));
    runUninstaller(platform);
    EXPECT_THAT(left(), ElementsAre("Photos", "QAV_V1.0_BETA.CFG", "QAV_v1.0_BETA.LOG.1", "QAV_v1.0_BETA.exe.bak",
                                    "QAV_v1.0_BETA_Uninstall.exe", "Qav_V1.0_Beta_Last_Rx.WAV", "README.md",
                                    "holiday.jpg", "qav_v1.0_beta.log"));
    EXPECT_TRUE(isRegularFile(joinPath(joinPath(folder, "Photos"), "beach.jpg")));
    // cmd is started here as well. Its rmdir has no /s and so removes only an empty folder, which
    // is why this one stays with the operator's files.
    EXPECT_EQ(platform.Detached.size(), 1u);
}

TEST_F(UninstallerTest, ASelfDeleteThatCannotStartIsReported) {
    platform.StartError = Error::fail("start SYS\\cmd.exe: access denied");
    runUninstaller(platform);
    // The warning follows the information box and does not replace it, since the program files are
    // gone by then. An ASSERT, because Boxes[2] is read next.
    ASSERT_THAT(platform.Styles, ElementsAre(kBoxQuestion, kBoxInformation, kBoxWarning));
    EXPECT_EQ(platform.Boxes[2],
              "QAV v1.0 BETA program files were removed, but the uninstaller could not delete itself:\r\nstart "
              "SYS\\cmd.exe: access denied\r\n\r\nDelete it by hand from:\r\n" + folder);
}

// A copy started from Downloads must never empty Downloads.
TEST_F(UninstallerTest, AFolderThatIsNoInstallationIsLeftAlone) {
    // Without the station program and without the registration nothing marks the folder as an
    // installation; either one alone would be enough to go on.
    removeIfExists(joinPath(folder, "QAV_v1.0_BETA.exe"));
    platform.Registered = root.path("Local") + "/Programs/QAV";
    runUninstaller(platform);
    // One fewer than laid out, and that one was removed by the test itself above.
    EXPECT_EQ(left().size(), kEverything.size() - 1);
    EXPECT_TRUE(isRegularFile(desktopLink()));
    EXPECT_THAT(platform.Runs, IsEmpty());
    EXPECT_THAT(platform.Detached, IsEmpty());
    // The warning is the only box: the folder is refused before the question is asked.
    EXPECT_THAT(platform.Styles, ElementsAre(kBoxWarning));
    EXPECT_THAT(platform.Boxes[0],
                StartsWith("This folder is not a QAV v1.0 BETA installation, so nothing was removed:\r\n" + folder));
}

TEST_F(UninstallerTest, TheRegisteredLocationIsAnInstallationInAnyLetterCase) {
    // With the station program gone, only the registration can identify the folder, so the run
    // succeeds only if the two spellings are matched.
    removeIfExists(joinPath(folder, "QAV_v1.0_BETA.exe"));
    std::string registered = folder + "\\";
    // The cast to unsigned char is needed because toupper is undefined for a negative char, which
    // a byte of a non-ASCII path can be.
    for (char& c : registered) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    platform.Registered = registered;
    runUninstaller(platform);
    // The four kept files and the uninstaller itself.
    EXPECT_EQ(left().size(), 5u);
    EXPECT_EQ(platform.Detached.size(), 1u);
}

// The Start-menu and Desktop shortcuts and the registration are the
// registered installation's: only the uninstaller run in that folder (named
// in any letter case, with or without a trailing separator) removes them.
// Run in any other folder it removes what the installer put there and a
// shortcut that leads into it, and says that the registered installation
// was left as it is.
TEST_F(UninstallerTest, OnlyTheRegisteredFolderRemovesTheShortcutsAndTheRegistration) {
    const std::string elsewhere = root.path("Local") + "/Programs/QAV";
    const std::string here = folder;
    auto upper = [](std::string p) {
        for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return p;
    };
    // One registration with the targets of both shortcuts, and what must be left after the run.
    // The text in what is printed with a failed check, since all cases share the same lines.
    struct Case {
        std::string what;
        std::string registered;
        std::string startMenuTarget, desktopTarget;
        bool registrationRemoved;  // PowerShell and reg run, both shortcuts gone
        bool startMenuLeft, desktopLeft;
    };
    const std::string intoElsewhere = elsewhere + "\\QAV_v1.0_BETA.exe";
    // In capitals, so a shortcut is recognised as leading here only if letter case is ignored.
    const std::string intoHere = upper(here) + "\\QAV_v1.0_BETA.exe";
    // The folder ending in 2 starts with the same text as this one but is its neighbour, so a
    // plain prefix comparison would wrongly take its shortcuts. In the mixed case only the Desktop
    // link leads here, so it goes and the Start-menu link stays. In the last one Hamlib/.. cancels
    // out, and both links go without a registration.
    const std::vector<Case> cases = {
        {"registered here", here, intoHere, intoHere, true, false, false},
        {"registered here, in another case", upper(here), intoHere, intoHere, true, false, false},
        {"registered here, with a trailing backslash", here + "\\", intoHere, intoHere, true, false, false},
        {"registered here, by another spelling", here + "/./Hamlib/..//", intoHere, intoHere, true, false, false},
        {"registered elsewhere", elsewhere, intoElsewhere, intoElsewhere, false, true, true},
        {"registered in a folder named like this one and more", here + "2", here + "2\\QAV_v1.0_BETA.exe",
         here + "2\\QAV_v1.0_BETA.exe", false, true, true},
        {"registered elsewhere, the Desktop shortcut leading here", elsewhere, intoElsewhere, intoHere, false, true,
         false},
        {"not registered", "", intoElsewhere, "", false, true, true},
        {"not registered, both shortcuts leading here", "", intoHere, here + "/Hamlib/../QAV_v1.0_BETA.exe", false,
         false, false},
    };
    for (const Case& c : cases) {
        // The run before has deleted files and filled the records, so each case starts from a
        // fresh layout; the settings follow because lay resets them.
        lay();
        platform.Registered = c.registered;
        platform.Targets = {{startMenuLink(), c.startMenuTarget}, {desktopLink(), c.desktopTarget}};
        runUninstaller(platform);
        // Two PowerShell runs and one of reg, or none at all: a copy deletes its own shortcuts
        // without starting a program.
        EXPECT_EQ(platform.Runs.size(), c.registrationRemoved ? 3u : 0u) << c.what;
        EXPECT_EQ(isRegularFile(startMenuLink()), c.startMenuLeft) << c.what;
        EXPECT_EQ(isRegularFile(desktopLink()), c.desktopLeft) << c.what;
        // The installer's files go in every case, and the folder is left
        // to cmd.
        EXPECT_FALSE(isRegularFile(joinPath(folder, "QAV_v1.0_BETA.exe"))) << c.what;
        EXPECT_EQ(platform.Detached.size(), 1u) << c.what;
        ASSERT_THAT(platform.Styles, ElementsAre(kBoxQuestion, kBoxInformation)) << c.what;
        const std::string leftAlone = "\r\n\r\nQAV v1.0 BETA installed in:\r\n" + c.registered +
                                      "\r\nwas left as it is, with its shortcuts and its entry in the installed "
                                      "programs.";
        // With no registration there is no other installation to name, so the closing sentence
        // must then be missing.
        const bool elsewhereRegistered = !c.registered.empty() && !c.registrationRemoved;
        // An ends-with check. The length is compared first, because a shorter text would make the
        // subtraction wrap around and compare throw. Comparing the result with the flag also
        // catches the sentence where it does not belong.
        EXPECT_EQ(platform.Boxes[1].size() > leftAlone.size() &&
                      platform.Boxes[1].compare(platform.Boxes[1].size() - leftAlone.size(), leftAlone.size(),
                                                leftAlone) == 0,
                  elsewhereRegistered)
            << c.what << ": " << platform.Boxes[1];
    }
}

// A shortcut elsewhere is read only when it is there, and once: a folder
// the shell does not know or that holds no shortcut is passed over, and the
// shell's Desktop is the profile's Desktop however it is spelt.
TEST_F(UninstallerTest, ACopyReadsEachShortcutThatIsThereOnce) {
    platform.Registered = "";
    // The shell knows no Programs folder here and spells the Desktop differently from the profile,
    // so the two Desktop paths must be recognised as one.
    platform.Special = {{"Programs", ""}, {"Desktop", root.path("Profile") + "/./Desktop/"}};
    removeIfExists(startMenuLink());
    // The Start-menu link has a target but no file, so it must not be read. The Desktop link leads
    // to the folder itself, which counts as leading into it.
    platform.Targets = {{startMenuLink(), folder + "\\QAV_v1.0_BETA.exe"}, {desktopLink(), folder}};
    runUninstaller(platform);
    EXPECT_EQ(platform.Read.size(), 1u);
    EXPECT_FALSE(isRegularFile(desktopLink()));
    EXPECT_THAT(platform.Runs, IsEmpty());
}

TEST(WindowsPaths, ComparedAsWindowsComparesThem) {
    struct Case {
        const char* a;
        const char* b;
        bool same, within;  // a is b; a is b or lies below it
    };
    // Some pairs worth knowing: \\?\UNC\server\share is \\server\share; .. at the root of a drive
    // stays there, so C:\..\..\QAV is C:\QAV; letters beyond ASCII such as Ä ignore case too; and
    // two leading separators name a server, so they differ from one.
    for (const Case& c : {
             Case{"C:\\Users\\Op\\QAV", "C:\\Users\\Op\\QAV", true, true},
             Case{"C:\\Users\\Op\\QAV", "c:\\users\\op\\qav\\", true, true},
             Case{"C:/Users/Op/QAV", "C:\\Users\\Op\\QAV\\\\", true, true},
             Case{"C:\\Users\\Op\\.\\QAV", "C:\\Users\\Op\\Hamlib\\..\\QAV", true, true},
             Case{"\\\\?\\C:\\Users\\Op\\QAV", "C:\\Users\\Op\\QAV", true, true},
             Case{"\\\\?\\UNC\\server\\share\\QAV", "\\\\SERVER\\share\\qav", true, true},
             Case{"C:\\Users\\Op\\ÄQAV", "c:\\users\\op\\äqav", true, true},
             Case{"C:\\..\\..\\QAV", "C:\\QAV", true, true},
             Case{"C:\\Users\\Op\\QAV\\QAV_v1.0_BETA.exe", "C:\\Users\\Op\\QAV", false, true},
             Case{"C:\\Users\\Op\\QAV\\Hamlib\\rigctld.exe", "c:\\users\\op\\QAV\\", false, true},
             Case{"C:\\Users\\Op\\QAV2\\QAV_v1.0_BETA.exe", "C:\\Users\\Op\\QAV", false, false},
             Case{"C:\\Users\\Op\\QAV\\..\\Other\\x.exe", "C:\\Users\\Op\\QAV", false, false},
             Case{"C:\\Users\\Op", "C:\\Users\\Op\\QAV", false, false},
             Case{"D:\\Users\\Op\\QAV", "C:\\Users\\Op\\QAV", false, false},
             Case{"\\\\server\\share\\QAV", "\\server\\share\\QAV", false, false},
         }) {
        EXPECT_EQ(sameWindowsPath(c.a, c.b), c.same) << c.a << " | " << c.b;
        // Equality has to hold both ways round. Being within does not, so it is checked in one
        // direction only: C:\Users\Op is not inside C:\Users\Op\QAV, though the reverse is true.
        EXPECT_EQ(sameWindowsPath(c.b, c.a), c.same) << c.b << " | " << c.a;
        EXPECT_EQ(windowsPathWithin(c.a, c.b), c.within) << c.a << " in " << c.b;
    }
}

TEST(UninstallerKeptFiles, OnlyTheStationsOwnFilesInAnyCase) {
    for (const char* kept : {"QAV_v1.0_BETA.cfg", "qav_v1.0_beta.LOG", "QAV_v1.0_BETA.log.1", "QAV_V1.0_BETA_LAST_RX.WAV"})
        EXPECT_TRUE(isKeptFile(kept)) << kept;
    // The whole name has to match: a .tmp after the configuration's name or a second rotated log
    // is not kept.
    for (const char* gone : {"QAV_v1.0_BETA.cfg.tmp", "QAV_v1.0_BETA.log.2", "QAV_v1.0_BETA.exe", "Hamlib", "README.txt"})
        EXPECT_FALSE(isKeptFile(gone)) << gone;
}

}  // namespace
}  // namespace qav
