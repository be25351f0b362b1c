// The Hamlib session with real processes and sockets, against the rigctld.exe
// double built into the Hamlib folder beside this program.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "common/child_process_win.h"
#include "common/exe_dir.h"
#include "common/files.h"
#include "common/test_temp_folder.h"
#include "common/win_handle.h"
#include "common/wstr.h"
#include "station/config/log.h"
#include "station/ptt/hamlib_session.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct DoubleRecord {
    DWORD pid = 0;
    std::string exe;
    std::string cwd;
    int show = -1;
    int console = -1;
    std::vector<std::string> args;
    std::vector<std::string> commands;
};

// Waits up to the given time for the process to be gone; true when it is.
bool processGone(DWORD pid, DWORD ms) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h == nullptr) return true;
    bool gone = WaitForSingleObject(h, ms) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

class HamlibDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(locateRigctld().ok()) << "the rigctld.exe double is missing beside the test program";
        recordPath = temp.path("started.txt");
        SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE_RECORD", wstr(recordPath).c_str());
        cfg.RigModel = 3087;
        cfg.RigName = "Icom IC-7300";
        cfg.RigCOM = "7";
        cfg.RigBaud = 38400;
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE", nullptr);
        SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE_RECORD", nullptr);
        // The next test's daemon needs the port: make sure this one is gone.
        DoubleRecord r = record();
        if (r.pid != 0 && !processGone(r.pid, 0)) {
            HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, r.pid);
            if (h != nullptr) {
                TerminateProcess(h, 1);
                WaitForSingleObject(h, 10000);
                CloseHandle(h);
            }
        }
    }

    void behave(const char* words) { SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE", wstr(words).c_str()); }

    DoubleRecord record() const {
        DoubleRecord r;
        Result<std::string> text = readFile(recordPath);
        if (!text.ok()) return r;
        std::istringstream lines(text.Value);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("pid=", 0) == 0) r.pid = static_cast<DWORD>(std::stoul(line.substr(4)));
            else if (line.rfind("exe=", 0) == 0) r.exe = line.substr(4);
            else if (line.rfind("cwd=", 0) == 0) r.cwd = line.substr(4);
            else if (line.rfind("show=", 0) == 0) r.show = std::stoi(line.substr(5));
            else if (line.rfind("console=", 0) == 0) r.console = std::stoi(line.substr(8));
            else if (line.rfind("arg=", 0) == 0) r.args.push_back(line.substr(4));
            else if (line.rfind("cmd=", 0) == 0) r.commands.push_back(line.substr(4));
        }
        return r;
    }

    static int64_t logSize() { return std::max<int64_t>(fileSize(logPath()), 0); }
    static std::string logSince(int64_t from) {
        Result<std::string> all = readFile(logPath());
        return all.ok() && static_cast<int64_t>(all.Value.size()) >= from ? all.Value.substr(static_cast<size_t>(from))
                                                                          : std::string();
    }

    TestTempFolder temp;
    std::string recordPath;
    Config cfg = defaultConfig();
    DiagnosticLog diagnostics{logPath()};
    LogEvents logged{&diagnostics};
};

TEST_F(HamlibDaemon, StartsHiddenInItsFolderAndKeys) {
    behave("rprt=0");
    int64_t logStart = logSize();
    Result<HamlibSession> session = startHamlib(cfg, diagnostics.path(), logged);
    ASSERT_TRUE(session.ok()) << session.Err.message();

    DoubleRecord r = record();
    ASSERT_NE(r.pid, 0u);
    EXPECT_EQ(r.exe, locateRigctld().Value);
    EXPECT_EQ(r.exe, joinPath(joinPath(exeDir(), "Hamlib"), "rigctld.exe"));
    EXPECT_EQ(r.cwd, joinPath(exeDir(), "Hamlib"));
    EXPECT_EQ(r.show, SW_HIDE);
    EXPECT_EQ(r.console, 0);
    EXPECT_THAT(r.args, ElementsAre("-m", "3087", "-r", "COM7", "-T", "127.0.0.1", "-t", "4541", "-s", "38400"));

    EXPECT_FALSE(session.Value.PTTTimeout(true, 2s));
    EXPECT_FALSE(session.Value.PTTTimeout(false, 2s));

    // The daemon's own output goes to the end of the diagnostic log.
    std::string log = logSince(logStart);
    EXPECT_THAT(log, HasSubstr(" Starting Hamlib PTT-only: -m 3087 -r COM7 -T 127.0.0.1 -t 4541 -s 38400\r\n"));
    EXPECT_THAT(log, HasSubstr("rigctld double: started for 127.0.0.1:4541\r\n"));
    EXPECT_THAT(log, HasSubstr("rigctld double: 10 arguments\r\n"));

    EXPECT_FALSE(processGone(r.pid, 0));
    session.Value.Close();
    EXPECT_TRUE(processGone(r.pid, 10000));
    EXPECT_FALSE(session.Value.running());
}

TEST_F(HamlibDaemon, TypedPortStaysOneArgument) {
    behave("rprt=0");
    cfg.RigCOM = " com7 \"-t 80\" -T 0.0.0.0 \\";
    cfg.RigBaud = 0;
    Result<HamlibSession> session = startHamlib(cfg, diagnostics.path(), logged);
    ASSERT_TRUE(session.ok()) << session.Err.message();
    EXPECT_THAT(record().args,
                ElementsAre("-m", "3087", "-r", "COM7 \"-T 80\" -T 0.0.0.0 \\", "-T", "127.0.0.1", "-t", "4541"));
    EXPECT_FALSE(session.Value.PTTTimeout(true, 2s));
}

TEST_F(HamlibDaemon, Replies) {
    struct Case {
        const char* behaviour;
        const char* err;
    } cases[] = {
        {"rprt=0 banner echo", nullptr},
        {"rprt=-9", "Hamlib returned RPRT -9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        behave(c.behaviour);
        Result<HamlibSession> session = startHamlib(cfg, diagnostics.path(), logged);
        ASSERT_TRUE(session.ok()) << session.Err.message();
        Error err = session.Value.PTTTimeout(true, 2s);
        if (c.err == nullptr) EXPECT_FALSE(err) << err.message();
        else EXPECT_EQ(err.message(), c.err);
        DWORD pid = record().pid;
        session.Value.Close();
        ASSERT_TRUE(processGone(pid, 10000));
    }
}

TEST_F(HamlibDaemon, SilentDaemonTimesOut) {
    behave("silent");
    Result<HamlibSession> session = startHamlib(cfg, diagnostics.path(), logged);
    ASSERT_TRUE(session.ok()) << session.Err.message();
    Error err = session.Value.PTTTimeout(true, 2s);
    EXPECT_EQ(err.message(), "read tcp 127.0.0.1:4541: i/o timeout");
}

TEST_F(HamlibDaemon, DaemonThatNeverListensIsEnded) {
    behave("nolisten");
    Result<HamlibSession> session = startHamlib(cfg, diagnostics.path(), logged);
    EXPECT_EQ(session.Err.message(),
              "rigctld did not become ready; verify radio COM port and close other CAT software");
    DoubleRecord r = record();
    ASSERT_NE(r.pid, 0u);
    EXPECT_TRUE(processGone(r.pid, 0));
}

// Closing a session whose rig may be keyed releases it before the daemon
// is ended; after a release that was answered, nothing more is sent.
TEST_F(HamlibDaemon, ClosingReleasesARigThatMayBeKeyed) {
    behave("rprt=0");
    for (bool releasedFirst : {false, true}) {
        SCOPED_TRACE(releasedFirst ? "released first" : "keyed");
        Result<HamlibSession> session = startHamlib(cfg, diagnostics.path(), logged);
        ASSERT_TRUE(session.ok()) << session.Err.message();
        ASSERT_FALSE(session.Value.PTTTimeout(true, 2s));
        if (releasedFirst) {
            ASSERT_FALSE(session.Value.PTTTimeout(false, 2s));
        }
        DWORD pid = record().pid;
        session.Value.Close();
        EXPECT_THAT(record().commands, ElementsAre("T 1", "T 0"));
        ASSERT_TRUE(processGone(pid, 10000));
    }
}

// A station that ends abruptly, its session still open, takes its rigctld
// with it: nothing is left holding the radio.
TEST_F(HamlibDaemon, DaemonEndsWithTheStation) {
    behave("rprt=0");
    std::string outputPath = temp.path("station.txt");
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    WinHandle output(CreateFileW(wstr(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(output.valid());
    ChildOptions options;
    options.Output = output.get();
    Result<ChildProcess> station =
        ChildProcess::start(joinPath(exeDir(), "child_double.exe"), {"hamlib", "3087", "COM7"}, options);
    ASSERT_TRUE(station.ok()) << station.Err.message();
    EXPECT_EQ(station.Value.waitExitCode().Value, 3u);
    EXPECT_EQ(readFile(outputPath).Value, "started\n");

    DoubleRecord r = record();
    ASSERT_NE(r.pid, 0u);
    EXPECT_THAT(r.args, ElementsAre("-m", "3087", "-r", "COM7", "-T", "127.0.0.1", "-t", "4541"));
    EXPECT_TRUE(processGone(r.pid, 10000));
}

}  // namespace
}  // namespace qav
