/*
 * Runs the whole provisioning against real folders and ZIP fixtures, with a fake platform in place
 * of message boxes, environment, download and process control. The fixture class sets up a served
 * archive and its matching digest, and each test then disturbs one thing before calling run().
 * Results are read from the exit code, the recorded boxes, the counters in the fake and the files
 * left in the target and temporary folders.
 */
#include "hamlib_setup/hamlib_provision.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "common/box_style.h"
#include "common/exe_dir.h"
#include "common/files.h"
#include "common/format.h"
#include "common/sha256.h"
#include "common/test_temp_folder.h"
#include "setup_kit/file_tree.h"

namespace qav {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A reserved test domain. The fake compares the URL it is given with this one and never opens a
// connection.
const char* kUrl = "https://hamlib.test/Hamlib/Hamlib/releases/download/4.7.2/hamlib-w64-4.7.2.zip";

std::string fixture(const std::string& name) { return readFile(joinPath(QAV_ZIP_FIXTURES, name)).Value; }

// Lower-case hex, as the code under test prints it, so the result can be compared with the
// "Received:" text character by character.
std::string hexDigest(const std::string& data) {
    Sha256Digest d = sha256(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::string hex;
    for (uint8_t b : d) hex += format("%02x", b);
    return hex;
}

struct Box {
    unsigned Style;
    std::string Text;
};

// Records what the run asks for and answers from public fields that a test sets beforehand. A
// default-built one has no errors, no environment and no temporary folder, so Temp must be set
// before a run that is to reach the download.
class FakePlatform : public HamlibSetupPlatform {
public:
    void showBox(const std::string& caption, const std::string& text, unsigned style) override {
        EXPECT_EQ(caption, "QAV Hamlib Setup");
        Boxes.push_back({style, text});
    }
    std::string env(const std::string& name) override {
        auto it = Env.find(name);
        // An unset variable reads as an empty string.
        return it == Env.end() ? std::string() : it->second;
    }
    Result<std::string> tempDir() override {
        // A set error wins over Temp; an Error counts as true when it holds a failure.
        if (TempError) return TempError;
        return Temp;
    }
    Error download(const std::string& url, const std::string& path) override {
        // Counted before the configured error is returned, so failed attempts are counted too.
        ++Downloads;
        EXPECT_EQ(url, kUrl);
        EXPECT_EQ(utf8Path(fsPath(path).filename()), "hamlib-w64-4.7.2.zip");
        if (DownloadError) return DownloadError;
        return writeFile(path, Served);
    }
    void endRigctld() override { ++RigctldEnds; }

    std::vector<Box> Boxes;
    std::map<std::string, std::string> Env;
    std::string Temp;
    Error TempError;
    std::string Served;
    Error DownloadError;
    int Downloads = 0;
    int RigctldEnds = 0;
};

// Public: the case table below arranges through it.
class HamlibSetupTest : public ::testing::Test {
public:
    HamlibSetupTest() {
        platform.Temp = root.path("tmp");
        // Error is true on failure, hence EXPECT_FALSE for success. ASSERT_FALSE cannot be used in
        // a constructor, as it returns from the function.
        EXPECT_FALSE(makeFolders(platform.Temp));
        serve(fixture("hamlib-good.zip"));
    }

    // Serves data as the release, with the digest the release has.
    void serve(const std::string& data) {
        platform.Served = data;
        digest = hexDigest(data);
    }

    int run(bool silent) {
        // The release takes its digest from the member at the time of the call, so a test can
        // change digest or Served separately to make them disagree.
        HamlibRelease release{kUrl, digest.c_str()};
        return runHamlibSetup(HamlibSetupArgs{target, silent}, release, platform);
    }

    // Every name below the target, folders ending in "/".
    std::vector<std::string> targetNames() const {
        std::vector<std::string> names;
        walkTree(target, [&](const WalkEntry& e) {
            std::string relative = e.Relative;
            // Separators become "/" so that the expected names read the same on each platform.
            for (char& c : relative) c = c == '\\' ? '/' : c;
            // An empty relative name would stand for the target itself, which is not below the
            // target.
            if (!relative.empty()) names.push_back(relative + (e.IsFolder ? "/" : ""));
            return Walk::Continue;
        });
        return names;
    }

    // Must stay ahead of target, whose initializer calls root.path(); members are initialized in
    // the order they are declared.
    TestTempFolder root;
    FakePlatform platform;
    std::string target = root.path("QAV") + "/Hamlib";
    std::string digest;
};

TEST_F(HamlibSetupTest, DownloadsVerifiesAndInstallsTheBinFolderOnce) {
    ASSERT_EQ(run(false), 0);
    ASSERT_EQ(platform.Boxes.size(), 1u);
    EXPECT_EQ(platform.Boxes[0].Style, kBoxInformation);
    EXPECT_EQ(platform.Boxes[0].Text,
              "Hamlib 4.7.2 was downloaded from the official Hamlib GitHub release, SHA-256 verified, and installed "
              "for QAV.\r\n\r\nTarget:\r\n" + target);
    // ElementsAre fixes the full list and its order, so an extra file from outside the bin folder
    // would fail here.
    EXPECT_THAT(targetNames(), ElementsAre("libhamlib-4.dll", "libusb-1.0.dll", "libwinpthread-1.dll", "rigctl.exe",
                                           "rigctld.exe"));
    EXPECT_EQ(readFile(joinPath(target, "rigctld.exe")).Value, "MZ rigctld");
    EXPECT_EQ(platform.RigctldEnds, 1);
    // The working folder made inside Temp has been removed by the time the run returns.
    EXPECT_THAT(listFolder(platform.Temp).Value, IsEmpty());

    // The second run finds rigctld.exe in the target and stops at the first check, so the download
    // count stays at 1.
    ASSERT_EQ(run(false), 0);
    EXPECT_EQ(platform.Downloads, 1);
    EXPECT_EQ(platform.Boxes.back().Text, "Hamlib is already available in:\r\n" + target);
    EXPECT_EQ(platform.Boxes.back().Style, kBoxInformation);
}

TEST_F(HamlibSetupTest, TheDigestIsComparedIgnoringLetterCase) {
    digest = hexDigest(platform.Served);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    HamlibRelease release{kUrl, digest.c_str()};
    EXPECT_EQ(runHamlibSetup(HamlibSetupArgs{target, true}, release, platform), 0);
}

// Each failure: its exit code and box, nothing shown when silent, and the
// temporary folder gone.
TEST_F(HamlibSetupTest, EachFailureHasItsExitCodeAndMessage) {
    const std::string good = fixture("hamlib-good.zip");
    const struct Case {
        const char* Name;
        // Receives the fixture as a parameter, so the lambdas can reach its public members without
        // capturing this.
        std::function<void(HamlibSetupTest&)> Arrange;
        int Code;
        unsigned Style;
        std::function<std::string(HamlibSetupTest&)> Text;  // the whole text, or its start for StartsWith
        // False where the message ends in a system text, which differs between platforms; then
        // just the start is compared.
        bool WholeText;
    } cases[] = {
        {"target under a file",
         [](HamlibSetupTest& t) {
             // A plain file where the target's parent folder belongs makes creating the target
             // fail.
             ASSERT_FALSE(writeFile(t.root.path("QAV"), "a file"));
         },
         2, kBoxError, [](HamlibSetupTest&) { return std::string("Unable to create Hamlib folder:\r\nmkdir "); }, false},
        {"no temporary directory", [](HamlibSetupTest& t) { t.platform.Temp = t.root.path("missing"); }, 3, kBoxError,
         [](HamlibSetupTest& t) { return "mkdir " + joinPath(t.root.path("missing"), "qav-hamlib-"); }, false},
        {"the temporary directory cannot be found",
         [](HamlibSetupTest& t) { t.platform.TempError = Error::fail("temporary folder: Not a directory"); }, 3,
         kBoxError, [](HamlibSetupTest&) { return std::string("temporary folder: Not a directory"); }, true},
        {"404",
         [](HamlibSetupTest& t) { t.platform.DownloadError = Error::fail("download returned HTTP 404 Not Found"); }, 4,
         kBoxWarning,
         [](HamlibSetupTest&) {
             return std::string("Hamlib could not be downloaded. QAV itself can still use VOX, External Interface, "
                                "or Receive Only.\r\n\r\ndownload returned HTTP 404 Not Found");
         },
         true},
        {"one byte differs",
         [&](HamlibSetupTest& t) {
             // Served is set directly and not through serve(), which would compute a matching
             // digest. The digest still belongs to the good archive, so one flipped bit in byte
             // 100 must end in code 5.
             t.platform.Served = good;
             t.platform.Served[100] ^= 1;
         },
         5, kBoxError,
         [&](HamlibSetupTest& t) {
             return "Downloaded Hamlib package failed SHA-256 verification and was NOT installed.\r\n\r\nExpected: " +
                    hexDigest(good) + "\r\nReceived: " + hexDigest(t.platform.Served);
         },
         true},
        {"unsafe entry", [](HamlibSetupTest& t) { t.serve(fixture("hamlib-unsafe.zip")); }, 6, kBoxError,
         [](HamlibSetupTest&) { return std::string("Hamlib ZIP extraction failed:\r\nunsafe ZIP path: ..\\evil.txt"); },
         true},
        {"truncated", [&](HamlibSetupTest& t) { t.serve(good.substr(0, good.size() / 2)); }, 6, kBoxError,
         [](HamlibSetupTest&) { return std::string("Hamlib ZIP extraction failed:\r\nzip: not a valid zip file"); },
         true},
        {"no rigctld", [](HamlibSetupTest& t) { t.serve(fixture("hamlib-no-rigctld.zip")); }, 7, kBoxError,
         [](HamlibSetupTest&) { return std::string("Verified Hamlib package did not contain rigctld.exe."); }, true},
        {"a folder named rigctld.exe in the target",
         [](HamlibSetupTest& t) { ASSERT_FALSE(makeFolders(joinPath(t.target, "rigctld.exe"))); }, 8, kBoxError,
         [](HamlibSetupTest& t) {
             // A folder does not count as a regular file, so the run gets past the first check,
             // downloads and unpacks, and fails only when the copy tries to open that name for
             // writing.
             return "Hamlib install copy failed:\r\nopen " + joinPath(t.target, "rigctld.exe") + ": ";
         },
         false},
    };
    // Each case runs twice, silent and with a box, and both runs must give the same exit code.
    for (const Case& c : cases) {
        for (bool silent : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (silent ? ", silent" : ""));
            HamlibSetupTest& t = *this;
            ASSERT_FALSE(removeTree(target));
            // Removing the target is not enough: the first case leaves a plain file at QAV, which
            // would make the cases after it fail with code 2.
            ASSERT_FALSE(removeTree(root.path("QAV")));
            // A new fake clears the boxes, counters and errors of the previous run, but also Temp
            // and Served, so both are set again.
            platform = FakePlatform();
            platform.Temp = root.path("tmp");
            serve(good);
            // Comes after the defaults, because a case changes just what it needs and would
            // otherwise be overwritten by serve(good).
            c.Arrange(t);
            EXPECT_EQ(run(silent), c.Code);
            if (silent) {
                EXPECT_THAT(platform.Boxes, IsEmpty());
            } else {
                ASSERT_EQ(platform.Boxes.size(), 1u);
                EXPECT_EQ(platform.Boxes[0].Style, c.Style);
                if (c.WholeText) EXPECT_EQ(platform.Boxes[0].Text, c.Text(t));
                else EXPECT_THAT(platform.Boxes[0].Text, StartsWith(c.Text(t)));
            }
            EXPECT_EQ(platform.RigctldEnds, 0);
            // One case points Temp at a folder that does not exist, so there is nothing to list.
            if (isFolder(platform.Temp)) {
                EXPECT_THAT(listFolder(platform.Temp).Value, IsEmpty());
            }
            // These three failures come after the target is created and before the copy into it,
            // so the folder must exist without content.
            if (c.Code == 5 || c.Code == 6 || c.Code == 7) {
                EXPECT_THAT(targetNames(), IsEmpty());
            }
        }
    }
    // The unsafe entry landed nowhere.
    bool escaped = false;
    // Searches the whole test root, not just the target. Both spellings are looked for because a
    // backslash separates folders on Windows but is an ordinary character in a name elsewhere.
    walkTree(root.root(), [&](const WalkEntry& e) {
        escaped = escaped || e.Name == "evil.txt" || e.Name == "..\\evil.txt";
        return Walk::Continue;
    });
    EXPECT_FALSE(escaped);
}

// Only where names differ in letter case can a copy succeed without
// producing rigctld.exe.
TEST_F(HamlibSetupTest, ARuntimeWithoutTheExactNameIsNotInstalled) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names ignore letter case";
#endif
    // Code 9 and not 7 shows that the search inside the archive accepts the upper-case name, while
    // the check of the target asks for the exact one.
    serve(fixture("hamlib-upper-case.zip"));
    EXPECT_EQ(run(false), 9);
    EXPECT_EQ(platform.Boxes.back().Text, "Hamlib installation did not produce rigctld.exe.");
}

TEST_F(HamlibSetupTest, ATandrelRuntimeIsCopiedFromTheFirstCandidateHoldingRigctld) {
    // In the order in which the run must try them; the loop below relies on that order.
    const struct {
        const char* Variable;
        const char* Below;
    } candidates[] = {
        {"LOCALAPPDATA", "Programs/Tandrel/Hamlib"},
        {"LOCALAPPDATA", "Tandrel/Hamlib"},
        {"ProgramFiles", "Tandrel/Hamlib"},
        {"ProgramFiles(x86)", "Tandrel/Hamlib"},
    };
    for (size_t chosen = 0; chosen < 4; ++chosen) {
        SCOPED_TRACE(chosen);
        // New for each round, so folders made for an earlier candidate cannot be found by a later
        // round.
        TestTempFolder machine;
        ASSERT_FALSE(removeTree(target));
        platform = FakePlatform();
        // If no candidate were accepted, the run would go on to the download and end with code 4
        // instead of 0.
        platform.DownloadError = Error::fail("offline");
        platform.Env = {{"LOCALAPPDATA", machine.path("local")},
                        {"ProgramFiles", machine.path("pf")},
                        {"ProgramFiles(x86)", machine.path("pf86")}};
        // The earlier candidates exist but hold no runtime: one is empty,
        // one has a folder where rigctld.exe should be.
        for (size_t i = 0; i < chosen; ++i) {
            std::string folder = joinPath(platform.Env[candidates[i].Variable], candidates[i].Below);
            // With chosen at 3, candidates 0 and 2 are empty folders and candidate 1 holds a
            // folder named rigctld.exe; all three must be passed over.
            ASSERT_FALSE(makeFolders(i % 2 ? joinPath(folder, "rigctld.exe") : folder));
        }
        std::string runtime = joinPath(platform.Env[candidates[chosen].Variable], candidates[chosen].Below);
        // A subfolder with a file in it shows that the copy takes the whole tree and not just the
        // top level.
        ASSERT_FALSE(makeFolders(joinPath(runtime, "share")));
        ASSERT_FALSE(writeFile(joinPath(runtime, "rigctld.exe"), "Tandrel's rigctld"));
        ASSERT_FALSE(writeFile(joinPath(runtime, "libhamlib-4.dll"), "dll"));
        ASSERT_FALSE(writeFile(joinPath(joinPath(runtime, "share"), "rigs.txt"), "rigs"));

        EXPECT_EQ(run(false), 0);
        ASSERT_EQ(platform.Boxes.size(), 1u);
        EXPECT_EQ(platform.Boxes[0].Text,
                  "Hamlib was copied from the existing Tandrel runtime.\r\n\r\nTarget:\r\n" + target);
        EXPECT_EQ(platform.Downloads, 0);
        EXPECT_THAT(targetNames(), ElementsAre("libhamlib-4.dll", "rigctld.exe", "share/", "share/rigs.txt"));
        // The content tells that the file came from the runtime, not from the served archive,
        // whose rigctld.exe holds "MZ rigctld".
        EXPECT_EQ(readFile(joinPath(target, "rigctld.exe")).Value, "Tandrel's rigctld");
    }
}

}  // namespace
}  // namespace qav
