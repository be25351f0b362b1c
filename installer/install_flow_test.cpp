/*
 * Drives runInstaller against a fake platform and a real temporary folder. The payload is truly
 * unpacked and folders are truly made, but no child program runs: the fake records each call and
 * each box, and answers from a queue and an optional outcome function. A test sets the
 * environment, answers and outcome first, calls the installer, then compares the records with the
 * expected texts, scripts and order. Because the scripts are never executed, the tests check their
 * wording and not the shortcuts they would make.
 */
#include "installer/install_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "common/box_style.h"
#include "common/exe_dir.h"
#include "common/files.h"
#include "common/test_temp_folder.h"
#include "setup_kit/file_tree.h"

namespace qav {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Serves both the archives and the expected contents of their entries, so unpacked files can be
// compared byte for byte.
std::string fixture(const std::string& name) { return readFile(joinPath(QAV_ZIP_FIXTURES, name)).Value; }

// SYS is the prefix the fake's systemProgram puts in front, so these match the recorded program
// paths exactly.
const char* kPowershell = "SYS\\WindowsPowerShell\\v1.0\\powershell.exe";
const char* kReg = "SYS\\reg.exe";

// The equality operator lets whole lists of boxes be compared, text and style together.
struct Box {
    std::string Text;
    unsigned Style;
    bool operator==(const Box& o) const { return Text == o.Text && Style == o.Style; }
};
// Used by the test library when a comparison fails; PrintToString shows the line breaks in a text
// as escapes.
std::ostream& operator<<(std::ostream& os, const Box& b) { return os << b.Style << " " << testing::PrintToString(b.Text); }

struct RunCall {
    std::string Program;
    std::vector<std::string> Args;
};

// Records first and answers second, so a call made to fail is still counted in Runs.
class FakeInstallerPlatform : public InstallerPlatform {
public:
    int box(const std::string& text, unsigned style) override {
        Boxes.push_back({text, style});
        // Only question boxes take an answer from the queue. The others return 1, the OK button,
        // so a warning in between does not shift the answers meant for later questions.
        if (style != kBoxQuestion) return 1;
        // 7 is the No button and 6 is Yes. A question nobody queued an answer for is therefore
        // declined.
        if (Answers.empty()) return 7;
        int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::string env(const std::string& name) override {
        // A missing name gives an empty string, the same as an unset variable on the real
        // platform.
        auto it = Env.find(name);
        return it == Env.end() ? std::string() : it->second;
    }
    std::string systemProgram(const std::string& relative) override { return "SYS\\" + relative; }
    Result<uint32_t> run(const std::string& program, const std::vector<std::string>& args) override {
        Runs.push_back({program, args});
        // Without an outcome function every program succeeds with exit code 0.
        if (Outcome) return Outcome(program, args);
        return 0u;
    }

    std::deque<int> Answers;
    std::map<std::string, std::string> Env;
    std::function<Result<uint32_t>(const std::string&, const std::vector<std::string>&)> Outcome;
    std::vector<Box> Boxes;
    std::vector<RunCall> Runs;
};

// Public: the tables below arrange through it.
class InstallerTest : public ::testing::Test {
public:
    // Both folders lie below the temporary root and neither is created here, so a test can tell
    // what the installer made.
    InstallerTest() {
        platform.Env = {{"LOCALAPPDATA", root.path("Local")}, {"USERPROFILE", root.path("Profile")}};
    }
    // Computed from the fake's current environment, so it follows a test that changes
    // LOCALAPPDATA. The variable must be present, as at() throws when it is not.
    std::string install() const { return joinPath(joinPath(platform.Env.at("LOCALAPPDATA"), "Programs"), "QAV"); }
    std::string in(const std::string& name) const { return joinPath(install(), name); }
    void runWith(std::initializer_list<int> answers, const std::string& payload) {
        platform.Answers.assign(answers);
        runInstaller(payload, platform);
    }
    // The scripts handed to PowerShell, in order.
    std::vector<std::string> scripts() const {
        // Also checks the four fixed arguments before each script; the script itself has to be the
        // fifth and last one.
        std::vector<std::string> out;
        for (const RunCall& r : platform.Runs) {
            if (r.Program != kPowershell) continue;
            EXPECT_EQ(r.Args.size(), 5u);
            EXPECT_EQ(std::vector<std::string>(r.Args.begin(), r.Args.end() - 1),
                      (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"}));
            out.push_back(r.Args.back());
        }
        return out;
    }
    // Spells out the full script expected for a special folder, built apart from the code that
    // generates it. Paths are quoted as PowerShell needs them, while the folder name is inserted
    // as it is.
    std::string specialScript(const std::string& folder) const {
        return "$ws=New-Object -ComObject WScript.Shell; $folder=$ws.SpecialFolders.Item('" + folder +
               "'); if ([string]::IsNullOrWhiteSpace($folder)) { throw 'Windows special folder not available: " +
               folder + "' }; $link=Join-Path $folder 'QAV v1.0 BETA.lnk'; $s=$ws.CreateShortcut($link); " +
               "$s.TargetPath='" + quoted(in("QAV_v1.0_BETA.exe")) + "'; $s.WorkingDirectory='" + quoted(install()) +
               "'; $s.Description='QAV v1.0 BETA'; $s.IconLocation='" + quoted(in("QAV_v1.0_BETA.ico")) +
               ",0'; $s.Save()";
    }
    // Doubles each single quote, which is how PowerShell writes one inside a single-quoted string.
    // In O'Brien the quote is at 1; after the insertion the pair fills 1 and 2, so the search
    // resumes at 3 and does not find the same quote again.
    static std::string quoted(std::string s) {
        for (size_t at = s.find('\''); at != std::string::npos; at = s.find('\'', at + 2)) s.insert(at, "'");
        return s;
    }

    TestTempFolder root;
    FakeInstallerPlatform platform;
    const std::string payload = fixture("good.zip");
};

// Repeated here in full, so a change to the wording in runInstaller fails the tests until both
// agree.
const std::string kQuestion =
    "Install QAV v1.0 BETA for the current Windows user?\r\n\r\nFresh installations start with blank "
    "callsign/COM/radio settings and Receive Only. Existing QAV v1.0 BETA settings are preserved during reinstall "
    "or upgrade.";
const std::string kHamlibWarning =
    "QAV installed successfully.\r\n\r\nHamlib was not provisioned automatically. Hamlib PTT will require the "
    "included QAV_v1.0_BETA_Hamlib_Setup.exe utility. VOX, External Interface, and Receive Only do not require "
    "Hamlib.";

// Not even the Local folder may exist afterwards, which shows that the question comes before
// anything is written.
TEST_F(InstallerTest, AnsweringNoChangesNothing) {
    runWith({7}, payload);
    EXPECT_THAT(platform.Boxes, ElementsAre(Box{kQuestion, kBoxQuestion}));
    EXPECT_THAT(platform.Runs, IsEmpty());
    EXPECT_FALSE(isFolder(root.path("Local")));
}

// Takes the path where everything succeeds and both questions are answered Yes.
TEST_F(InstallerTest, InstallsShortcutsRegistrationAndHamlibInOrder) {
    runWith({6, 6}, payload);
    EXPECT_EQ(readFile(in("top/readme.txt")).Value, fixture("expected/top/readme.txt"));
    EXPECT_EQ(readFile(in("top/bin/tool.exe")).Value, fixture("expected/top/bin/tool.exe"));
    EXPECT_THAT(scripts(), ElementsAre(specialScript("Programs"), specialScript("Desktop")));

    // Only the reg.exe calls are collected, still in call order, so the comparison below covers
    // the values as well as their sequence.
    std::vector<std::vector<std::string>> regs;
    for (const RunCall& r : platform.Runs)
        if (r.Program == kReg) regs.push_back(r.Args);
    auto reg = [](const char* name, const char* type, const std::string& data) {
        return std::vector<std::string>{"add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QAV_v1.0_BETA",
                                        "/v", name, "/t", type, "/d", data, "/f"};
    };
    EXPECT_THAT(regs, ElementsAre(reg("DisplayName", "REG_SZ", "QAV v1.0 BETA"),
                                  reg("DisplayVersion", "REG_SZ", "1.0 BETA"), reg("Publisher", "REG_SZ", "Q0ZZZ"),
                                  reg("InstallLocation", "REG_SZ", install()),
                                  reg("UninstallString", "REG_SZ", "\"" + in("QAV_v1.0_BETA_Uninstall.exe") + "\""),
                                  reg("NoModify", "REG_DWORD", "1"), reg("NoRepair", "REG_DWORD", "1")));

    // Two shortcut scripts, seven registry values and one Hamlib run make 10. The Hamlib tool has
    // to be the last of them.
    ASSERT_EQ(platform.Runs.size(), 10u);
    EXPECT_EQ(platform.Runs.back().Program, in("QAV_v1.0_BETA_Hamlib_Setup.exe"));
    EXPECT_THAT(platform.Runs.back().Args, ElementsAre("--target=" + in("Hamlib"), "--silent"));
    EXPECT_THAT(platform.Boxes,
                ElementsAre(Box{kQuestion, kBoxQuestion}, Box{"Create a Desktop shortcut?", kBoxQuestion},
                            Box{"QAV v1.0 BETA installation is complete.\r\n\r\nInstalled to:\r\n" + install() +
                                    "\r\n\r\nThe User Manual is installed in the QAV folder and is also included in "
                                    "the website download package.",
                                kBoxInformation}));
}

// The quote is doubled only inside the scripts. On disk the folder keeps its single quote, which
// the last check confirms by finding the unpacked file there.
TEST_F(InstallerTest, ASingleQuoteInThePathIsDoubledInTheScripts) {
    platform.Env["LOCALAPPDATA"] = root.path("O'Brien") + "/AppData/Local";
    runWith({6, 6}, payload);
    // Makes sure the expected text really holds a doubled quote, so the comparison that follows
    // cannot pass on a path without one.
    EXPECT_NE(specialScript("Desktop").find("O''Brien"), std::string::npos);
    EXPECT_THAT(scripts(), ElementsAre(specialScript("Programs"), specialScript("Desktop")));
    EXPECT_TRUE(isRegularFile(in("top/readme.txt")));
}

// Sets up an install folder with files of the operator's and an old copy of one payload file, then
// installs over it. The Desktop shortcut is declined, as it plays no part here.
TEST_F(InstallerTest, AReinstallKeepsTheOperatorsFilesAndReplacesThePayload) {
    ASSERT_FALSE(makeFolders(in("top")));
    const std::map<std::string, std::string> kept = {{"QAV_v1.0_BETA.cfg", "callsign=Q0ZZZ\r\n"},
                                                     {"QAV_v1.0_BETA.log", "a log line\r\n"},
                                                     {"QAV_v1.0_BETA_Last_RX.wav", "RIFF"}};
    for (const auto& [name, content] : kept) ASSERT_FALSE(writeFile(in(name), content));
    ASSERT_FALSE(writeFile(in("top/readme.txt"), "an older version"));
    runWith({6, 7}, payload);
    for (const auto& [name, content] : kept) EXPECT_EQ(readFile(in(name)).Value, content) << name;
    // The old text is 16 bytes long, so a size of 720 shows that the payload's file took its
    // place.
    EXPECT_EQ(fileSize(in("top/readme.txt")), 720);
}

// Only the script that asks Windows for the Desktop folder fails. The fallback names the link by
// its path and so lacks the text Item('Desktop'), which lets it succeed under the same outcome
// function.
TEST_F(InstallerTest, DesktopShortcutFallsBackToTheProfileFolder) {
    auto failDesktopFolder = [](const std::string&, const std::vector<std::string>& args) -> Result<uint32_t> {
        return !args.empty() && args.back().find("Item('Desktop')") != std::string::npos ? 1u : 0u;
    };
    platform.Outcome = failDesktopFolder;
    runWith({6, 6}, payload);
    std::string link = joinPath(joinPath(root.path("Profile"), "Desktop"), "QAV v1.0 BETA.lnk");
    EXPECT_THAT(scripts(),
                ElementsAre(specialScript("Programs"), specialScript("Desktop"),
                            "$ws=New-Object -ComObject WScript.Shell; $s=$ws.CreateShortcut('" + link +
                                "'); $s.TargetPath='" + in("QAV_v1.0_BETA.exe") + "'; $s.WorkingDirectory='" +
                                install() + "'; $s.Description='QAV v1.0 BETA'; $s.IconLocation='" +
                                in("QAV_v1.0_BETA.ico") + ",0'; $s.Save()"));
    // PowerShell is faked, so this folder can only come from the makeFolders call that precedes
    // the fallback script.
    EXPECT_TRUE(isFolder(joinPath(root.path("Profile"), "Desktop")));
    // The three are the opening question, the Desktop question and the completion box.
    EXPECT_EQ(platform.Boxes.size(), 3u) << "no warning when the second try succeeds";
}

// Each failure's box; the installation goes on after warnings and stops
// after errors.
TEST_F(InstallerTest, FailuresAreReported) {
    using Outcome = std::function<Result<uint32_t>(const std::string&, const std::vector<std::string>&)>;
    // Builds an outcome that gives the result for programs whose path contains the given text, in
    // exact letter case, and exit code 0 for the rest.
    auto failing = [](const char* program, Result<uint32_t> result) -> Outcome {
        // Captured by copy, because the returned function is called after failing has ended.
        return [=](const std::string& p, const std::vector<std::string>&) -> Result<uint32_t> {
            return p.find(program) != std::string::npos ? result : Result<uint32_t>(0u);
        };
    };
    // Arrange changes the freshly reset platform just before the run. Runs is the expected number
    // of program starts: 0 when an error box ends the run before the first shortcut, otherwise 10.
    const struct Case {
        const char* Name;
        std::function<void(InstallerTest&)> Arrange;
        std::vector<Box> Then;  // after the first question
        size_t Runs;
    } cases[] = {
        {"no LOCALAPPDATA", [](InstallerTest& t) { t.platform.Env.erase("LOCALAPPDATA"); },
         {{"LOCALAPPDATA is not available. Setup cannot continue.", kBoxError}}, 0},
        {"unsafe payload", [](InstallerTest&) {},
         {{"Installation failed while extracting QAV files:\r\nunsafe payload path: ../evil.txt", kBoxError}}, 0},
        {"no PowerShell, no profile",
         [&](InstallerTest& t) {
             // With no profile the fallback is never tried, so PowerShell is started twice and not
             // three times: 2 + 7 + 1 = 10.
             t.platform.Env.erase("USERPROFILE");
             t.platform.Outcome = failing("powershell", Error::fail("start powershell.exe: not found"));
         },
         {{"QAV installed, but the Start Menu shortcut could not be created:\r\nstart powershell.exe: not found",
           kBoxWarning},
          {"Create a Desktop shortcut?", kBoxQuestion},
          {"QAV installed, but the Desktop shortcut could not be created:\r\nstart powershell.exe: not found",
           kBoxWarning},
          {"", kBoxInformation}},
         10},
        // Every value is still tried; the program is installed all the same.
        {"registration refused",
         [&](InstallerTest& t) {
             // Index 3 is the value's name, after add, the key and /v. The program is compared
             // first because the Hamlib tool gets only two arguments, where args[3] would be out
             // of range. DisplayName succeeds and the other six fail, so the box names
             // DisplayVersion.
             t.platform.Outcome = [](const std::string& p, const std::vector<std::string>& args) -> Result<uint32_t> {
                 return p == kReg && args[3] != "DisplayName" ? 1u : 0u;
             };
         },
         {{"Create a Desktop shortcut?", kBoxQuestion},
          {"QAV installed, but it could not be registered in the Windows list of installed programs:\r\n"
           "DisplayVersion: exit status 1\r\n\r\nTo remove it later, run QAV_v1.0_BETA_Uninstall.exe in the "
           "install folder.",
           kBoxWarning},
          {"", kBoxInformation}},
         10},
        {"no reg.exe", [&](InstallerTest& t) { t.platform.Outcome = failing("reg.exe", Error::fail("start reg.exe: not found")); },
         {{"Create a Desktop shortcut?", kBoxQuestion},
          {"QAV installed, but it could not be registered in the Windows list of installed programs:\r\n"
           "DisplayName: start reg.exe: not found\r\n\r\nTo remove it later, run QAV_v1.0_BETA_Uninstall.exe in "
           "the install folder.",
           kBoxWarning},
          {"", kBoxInformation}},
         10},
        {"Hamlib not provisioned", [&](InstallerTest& t) { t.platform.Outcome = failing("Hamlib_Setup", 4u); },
         {{"Create a Desktop shortcut?", kBoxQuestion}, {kHamlibWarning, kBoxWarning}}, 10},
        {"Hamlib tool missing",
         [&](InstallerTest& t) { t.platform.Outcome = failing("Hamlib_Setup", Error::fail("start: not found")); },
         {{"Create a Desktop shortcut?", kBoxQuestion}, {kHamlibWarning, kBoxWarning}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new fake drops the boxes, runs, answers and outcome of the case before. The temporary
        // folder is shared, so later cases install over what earlier ones left.
        platform = FakeInstallerPlatform();
        platform.Env = {{"LOCALAPPDATA", root.path("Local")}, {"USERPROFILE", root.path("Profile")}};
        // Yes to both questions; a case that stops early leaves the second answer unused.
        platform.Answers = {6, 6};
        c.Arrange(*this);
        // The payload is picked by the case's name, so renaming that case here or in the table
        // alone would give it the good archive.
        runInstaller(std::string(c.Name) == "unsafe payload" ? fixture("unsafe-parent.zip") : payload, platform);
        std::vector<Box> want{{kQuestion, kBoxQuestion}};
        want.insert(want.end(), c.Then.begin(), c.Then.end());
        // An empty text stands for the completion box, whose text another test checks.
        ASSERT_EQ(platform.Boxes.size(), want.size());
        // The sizes were just found equal, so the index is valid in both lists. Copying the actual
        // text leaves only the style to be compared for that box.
        for (size_t i = 0; i < want.size(); ++i) {
            if (want[i].Text.empty()) want[i].Text = platform.Boxes[i].Text;
        }
        EXPECT_EQ(platform.Boxes, want);
        EXPECT_EQ(platform.Runs.size(), c.Runs);
    }
}

}  // namespace
}  // namespace qav
