// Child processes started, ended and waited for, with the child double
// built beside this program.

#include "common/child_process_win.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/exe_dir.h"
#include "common/files.h"
#include "common/test_temp_folder.h"
#include "common/wstr.h"
#include "setup_kit/system_folder_win.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::StartsWith;

std::string childDouble() { return joinPath(exeDir(), "child_double.exe"); }

// A file that receives a child's output, opened inheritable as a child's
// standard handles must be.
class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        handle_.reset(CreateFileW(wstr(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(handle_.valid()) << path_;
    }
    HANDLE handle() const { return handle_.get(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream text(readFile(path_).Value);
        for (std::string line; std::getline(text, line);) out.push_back(line);
        return out;
    }

private:
    std::string path_;
    WinHandle handle_;
};

// Whether the process is gone within ms; a process still running is ended
// so that no test leaves one behind.
bool goneWithin(DWORD pid, DWORD ms) {
    WinHandle h(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    if (!h.valid()) return true;
    if (WaitForSingleObject(h.get(), ms) == WAIT_OBJECT_0) return true;
    TerminateProcess(h.get(), 1);
    WaitForSingleObject(h.get(), 10000);
    return false;
}

class ChildProcessTest : public ::testing::Test {
protected:
    Result<ChildProcess> start(const std::vector<std::string>& args, bool withOutput = true) {
        ChildOptions options;
        options.WorkDir = temp.root();
        if (withOutput) options.Output = output.handle();
        return ChildProcess::start(childDouble(), args, options);
    }

    TestTempFolder temp;
    OutputFile output{temp.path("output.txt")};
};

TEST_F(ChildProcessTest, StartsHiddenWithEachArgumentWhole) {
    Result<ChildProcess> child = start({"report", "7", "two words", "a \"quote\"", "end\\", "", "tab\there", "\\\\.\\COM7"});
    ASSERT_TRUE(child.ok()) << child.Err.message();
    Result<uint32_t> code = child.Value.waitExitCode();
    ASSERT_TRUE(code.ok()) << code.Err.message();
    EXPECT_EQ(code.Value, 7u);
    EXPECT_THAT(output.lines(),
                ElementsAre("cwd=" + temp.root(), "show=0", "console=0", "arg=two words", "arg=a \"quote\"",
                            "arg=end\\", "arg=", "arg=tab\there", "arg=\\\\.\\COM7", "child double: done"));
}

TEST_F(ChildProcessTest, StartsVisibleWhenAsked) {
    ChildOptions options;
    options.Output = output.handle();
    options.Hidden = false;
    Result<ChildProcess> child = ChildProcess::start(childDouble(), {"report", "0"}, options);
    ASSERT_TRUE(child.ok()) << child.Err.message();
    EXPECT_EQ(child.Value.waitExitCode().Value, 0u);
    EXPECT_THAT(output.lines(), ::testing::Contains("show=-1"));
}

// cmd /C reads its own quotes: they must reach it as written, where the
// standard quoting would have escaped them.
TEST_F(ChildProcessTest, ArgumentTextReachesTheChildAsWritten) {
    ChildOptions options;
    options.WorkDir = temp.root();
    Result<ChildProcess> child =
        ChildProcess::startWithArgumentText(systemProgram("cmd.exe"), "/C echo \"a & b\" \"c\">out.txt", options);
    ASSERT_TRUE(child.ok()) << child.Err.message();
    EXPECT_EQ(child.Value.waitExitCode().Value, 0u);
    EXPECT_THAT(readFile(temp.path("out.txt")).Value, StartsWith("\"a & b\" \"c\""));
}

// The child is killed once it runs: under Wine, a process ended while it
// is still starting leaves its console host behind, holding the test
// runner's output open.
TEST_F(ChildProcessTest, WaitsWithALimitAndKills) {
    Result<ChildProcess> child = start({"hang"});
    ASSERT_TRUE(child.ok()) << child.Err.message();
    for (int i = 0; i < 200 && output.lines().empty(); ++i) Sleep(50);
    ASSERT_THAT(output.lines(), ElementsAre("hanging"));
    EXPECT_FALSE(child.Value.waitExited(100ms));
    child.Value.kill();
    EXPECT_TRUE(child.Value.waitExited(10s));
    EXPECT_EQ(child.Value.waitExitCode().Value, 1u);
}

// The output handle passes to the child; another inheritable handle of this
// process does not.
// The event is opened above a few hundred other handles, so that its value
// is not one the child has open of its own.
TEST_F(ChildProcessTest, InheritsOnlyTheOutputHandle) {
    std::vector<WinHandle> below(300);
    for (WinHandle& h : below) h.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    WinHandle event(CreateEventW(&inherit, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event.valid());
    struct Case {
        HANDLE handle;
        uint32_t code;  // 0 when the child has it open
    } cases[] = {{output.handle(), 0}, {event.get(), 1}};
    for (const Case& c : cases) {
        std::string value = std::to_string(reinterpret_cast<uintptr_t>(c.handle));
        Result<ChildProcess> child = start({"inherits", value});
        ASSERT_TRUE(child.ok()) << child.Err.message();
        EXPECT_EQ(child.Value.waitExitCode().Value, c.code) << value;
    }
}

// A child started inside the job ends when its parent ends, even when the
// parent ends abruptly; one started outside it outlives its parent.
TEST_F(ChildProcessTest, ChildInTheJobEndsWithItsParent) {
    for (bool inJob : {true, false}) {
        SCOPED_TRACE(inJob ? "in the job" : "outside the job");
        OutputFile spawned(temp.path(inJob ? "job.txt" : "free.txt"));
        ChildOptions options;
        options.Output = spawned.handle();
        Result<ChildProcess> parent =
            ChildProcess::start(childDouble(), {"spawn", inJob ? "job" : "free", childDouble(), "hang"}, options);
        ASSERT_TRUE(parent.ok()) << parent.Err.message();
        EXPECT_EQ(parent.Value.waitExitCode().Value, 3u);
        std::vector<std::string> lines = spawned.lines();
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_THAT(lines[0], StartsWith("pid="));
        DWORD grandchild = static_cast<DWORD>(std::stoul(lines[0].substr(4)));
        EXPECT_EQ(goneWithin(grandchild, inJob ? 10000 : 500), inJob);
        // The one that outlived its parent would otherwise run on after the
        // test program, holding whatever its parent's parent handed down (the
        // test runner's output, under Wine) and keeping the runner waiting.
        if (HANDLE left = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, grandchild)) {
            TerminateProcess(left, 1);
            WaitForSingleObject(left, 5000);
            CloseHandle(left);
        }
    }
}

TEST_F(ChildProcessTest, StartFailureNamesTheProgram) {
    std::string missing = temp.path("missing.exe");
    Result<ChildProcess> absent = ChildProcess::start(missing, {}, ChildOptions{});
    EXPECT_THAT(absent.Err.message(), StartsWith("start " + missing + ": "));
    EXPECT_GT(absent.Err.message().size(), ("start " + missing + ": ").size()) << "no system text";

    Result<ChildProcess> nul = ChildProcess::start(childDouble(), {"report", std::string("0\0x", 3)}, ChildOptions{});
    EXPECT_EQ(nul.Err.message(), "start " + childDouble() + ": argument \"0\\x00x\" holds a NUL byte");
}

}  // namespace
}  // namespace qav
