/*
 * Tests the session logic without a daemon, a socket or real waiting. A scripted connection and a
 * fake process append what happens to them to one shared list, so a test can compare the order of
 * writes, closing, kill and wait. The search for the daemon runs on real files in a temporary
 * folder. For starting, a fixture replaces the platform calls with recording lambdas whose outcome
 * a test steers through member variables. Deadlines are checked between two readings of the real
 * steady clock, because the session reads that clock itself.
 */
#include "station/ptt/hamlib_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/exe_dir.h"
#include "common/fake_clock.h"
#include "common/files.h"
#include "common/format.h"
#include "common/test_temp_folder.h"
#include "station/fake_events.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What a scripted connection saw; outlives the connection so a test can
// look after the session has closed it.
struct ConnLog {
    // Holds successful writes; one that fails with writeError leaves no entry.
    std::vector<std::string> writes;
    // Points in time as the session set them, one per exchange, so the last entry belongs to the
    // latest command.
    std::vector<std::chrono::steady_clock::time_point> deadlines;
    // Counts attempts, including those that fail because the script has run out.
    int reads = 0;
    bool closed = false;
    // Where writes ("write T 0") and the closing ("conn closed") are also
    // noted, in order with other events, when set.
    std::vector<std::string>* events = nullptr;
};

// Hands out the scripted chunks one read at a time, then fails with
// endError; writes fail with writeError when one is set.
class ScriptedConn final : public Conn {
public:
    ScriptedConn(std::shared_ptr<ConnLog> log, std::deque<std::string> chunks, std::string endError)
        : log_(std::move(log)), chunks_(std::move(chunks)), endError_(std::move(endError)) {}
    // HamlibSession::Close drops the connection by destroying it, so the destructor is where the
    // closing shows up.
    ~ScriptedConn() override {
        log_->closed = true;
        if (log_->events != nullptr) log_->events->push_back("conn closed");
    }

    // Set after construction and before the connection is moved into a session; while it is empty,
    // writes succeed.
    std::string writeError;

    void setDeadline(std::chrono::steady_clock::time_point deadline) override { log_->deadlines.push_back(deadline); }
    Error write(std::string_view data) override {
        if (!writeError.empty()) return Error::fail(writeError);
        log_->writes.emplace_back(data);
        // Drops the last character, the command's line feed, so that the entry reads "write T 0".
        if (log_->events != nullptr) log_->events->push_back("write " + std::string(data.substr(0, data.size() - 1)));
        return Error();
    }
    // Returns bytes of a single chunk per call, so the splits written in a test reach the line
    // reader as they stand. A chunk larger than size is handed out in pieces, its rest staying at
    // the front of the queue. An empty queue stands for a rig that says nothing more and fails at
    // once, without waiting for the deadline.
    Result<size_t> read(char* buf, size_t size) override {
        ++log_->reads;
        if (chunks_.empty()) return Error::fail(endError_);
        std::string& next = chunks_.front();
        size_t n = std::min(size, next.size());
        std::copy(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(n), buf);
        // The reference stays valid until pop_front, so the emptiness check has to come between
        // the two.
        next.erase(0, n);
        if (next.empty()) chunks_.pop_front();
        return n;
    }

private:
    std::shared_ptr<ConnLog> log_;
    std::deque<std::string> chunks_;
    std::string endError_;
};

// Used both as the scripted failure and as the expected message, since the session must pass a
// read error on unchanged.
const char* const kTimeout = "read tcp 127.0.0.1:4541: i/o timeout";

// Records kill and each wait with its limit; a lingering process outlasts
// every wait, as one stuck in a driver after termination does.
class FakeProcess final : public RigctldProcess {
public:
    // The list is borrowed and is written to when a session closes, also from its destructor. It
    // must therefore be declared before the session in a test.
    explicit FakeProcess(std::vector<std::string>* events, bool lingers = false) : events_(events), lingers_(lingers) {}
    void kill() override { events_->push_back("kill"); }
    bool waitExited(std::chrono::milliseconds limit) override {
        // Noting the limit lets a test check the bound without any time passing.
        events_->push_back("wait " + formatDuration(limit));
        return !lingers_;
    }

private:
    std::vector<std::string>* events_;
    bool lingers_;
};

// A session with a connection and no process: closing it drops the connection and has nothing to
// kill.
HamlibSession scriptedSession(std::shared_ptr<ConnLog> log, std::deque<std::string> chunks,
                              std::string endError = kTimeout) {
    return HamlibSession(nullptr, std::make_unique<ScriptedConn>(std::move(log), std::move(chunks), endError));
}

TEST(HamlibPTT, OnlyTheStatusLineCounts) {
    // Longer than the 4096 characters that the blanks case below is built around, and without a
    // status in it.
    std::string longLine(5000, 'x');
    // The replies are chunks, not lines: four of them may make up one line, or one may hold three
    // lines. In the blanks case 4093 blanks and "RPR" make 4096 characters, so the 7 lies past
    // that mark; it must go unseen and the "RPRT 0" on the next line must count. Look-alikes are
    // skipped, but once a line starts with "RPRT " its number has to parse, or the exchange fails.
    struct Case {
        const char* what;
        std::deque<std::string> replies;
        const char* err;  // nullptr: success
    } cases[] = {
        {"plain status", {"RPRT 0\n"}, nullptr},
        {"banner first", {"Hamlib rigctld, dummy rig\n", "RPRT 0\n"}, nullptr},
        {"echo first", {"T 1\n", "RPRT 0\n"}, nullptr},
        {"banner, echo and status in one read", {"banner\nT 1\nRPRT 0\n"}, nullptr},
        {"status split over reads", {"RP", "RT ", "0", "\n"}, nullptr},
        {"blanks and CR around", {"  RPRT 0 \r\n"}, nullptr},
        {"blanks inside", {"RPRT \t 0\n"}, nullptr},
        {"look-alikes skipped", {"RPRT\n", "RPRTX 1\n", "rprt 5\n", "XRPRT 4\n", "RPRT 0\n"}, nullptr},
        {"over-long line skipped", {longLine + "\n", "RPRT 0\n"}, nullptr},
        {"status beyond the buffer unseen", {std::string(4093, ' ') + "RPRT 7\nRPRT 0\n"}, nullptr},
        {"negative status", {"RPRT -9\n"}, "Hamlib returned RPRT -9"},
        {"signed status", {"RPRT +3\n"}, "Hamlib returned RPRT 3"},
        {"status after banner", {"banner\n", "RPRT -1\n"}, "Hamlib returned RPRT -1"},
        {"not a number", {"RPRT abc\n"}, "RPRT status \"abc\" is not a decimal integer"},
        {"number with tail", {"RPRT 0 ok\n"}, "RPRT status \"0 ok\" is not a decimal integer"},
        {"sign alone", {"RPRT -\n"}, "RPRT status \"-\" is not a decimal integer"},
        {"too large", {"RPRT 99999999999999999999\n"}, "RPRT status \"99999999999999999999\" is out of range"},
        {"no status before the deadline", {"banner\n"}, kTimeout},
        {"status without its line feed", {"RPRT 0"}, kTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto log = std::make_shared<ConnLog>();
        HamlibSession session = scriptedSession(log, c.replies);
        Error err = session.PTTTimeout(true, 2s);
        if (c.err == nullptr) EXPECT_FALSE(err) << err.message();
        else EXPECT_EQ(err.message(), c.err);
        // Looked at while the session is alive: the key command marked the rig, so the destructor
        // goes on to write "T 0".
        EXPECT_THAT(log->writes, ElementsAre("T 1\n"));
    }
}

// Zero and negative timeouts must fall back to 2s, while 500ms and 10s are taken as given, in both
// directions of the command.
TEST(HamlibPTT, CommandAndDeadlineBoundTheExchange) {
    struct Case {
        bool on;
        std::chrono::nanoseconds timeout;
        // The distance from now at which the deadline is expected.
        std::chrono::nanoseconds bound;
        const char* command;
    } cases[] = {
        {true, 0ns, 2s, "T 1\n"},      {false, 0ns, 2s, "T 0\n"},          {true, -5s, 2s, "T 1\n"},
        {true, 500ms, 500ms, "T 1\n"}, {false, 10s, 10s, "T 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(format("on %d timeout %s", c.on, formatDuration(c.timeout).c_str()));
        auto log = std::make_shared<ConnLog>();
        HamlibSession session = scriptedSession(log, {"RPRT 0\n"});
        // The session reads the clock somewhere between these two readings. For a bound of 500ms
        // the deadline must then lie between before + 500ms and after + 500ms, which holds however
        // slowly the test runs.
        auto before = std::chrono::steady_clock::now();
        ASSERT_FALSE(session.PTTTimeout(c.on, c.timeout));
        auto after = std::chrono::steady_clock::now();
        EXPECT_THAT(log->writes, ElementsAre(c.command));
        // A single entry shows that reading lines does not push the deadline back.
        ASSERT_EQ(log->deadlines.size(), 1u);
        EXPECT_GE(log->deadlines[0], before + c.bound);
        EXPECT_LE(log->deadlines[0], after + c.bound);
    }

    // Each exchange sets a deadline of its own.
    auto log = std::make_shared<ConnLog>();
    // One reply for the key and one for the release, taken in turn over the same connection.
    HamlibSession session = scriptedSession(log, {"RPRT 0\n", "RPRT 0\n"});
    auto before = std::chrono::steady_clock::now();
    ASSERT_FALSE(session.PTTTimeout(true, 2s));
    ASSERT_FALSE(session.PTTTimeout(false, 2s));
    auto after = std::chrono::steady_clock::now();
    EXPECT_THAT(log->writes, ElementsAre("T 1\n", "T 0\n"));
    ASSERT_EQ(log->deadlines.size(), 2u);
    for (auto d : log->deadlines) {
        EXPECT_GE(d, before + 2s);
        EXPECT_LE(d, after + 2s);
    }
}

TEST(HamlibPTT, WriteErrorIsReturnedUnchanged) {
    auto log = std::make_shared<ConnLog>();
    // A good reply is waiting, so a session that read on after the failed write would report
    // success.
    auto conn = std::make_unique<ScriptedConn>(log, std::deque<std::string>{"RPRT 0\n"}, kTimeout);
    conn->writeError = "write tcp 127.0.0.1:4541: i/o timeout";
    HamlibSession session(nullptr, std::move(conn));
    // A release is used because it does not mark the rig as keyed, so the destructor has no
    // command to send.
    EXPECT_EQ(session.PTTTimeout(false, 2s).message(), "write tcp 127.0.0.1:4541: i/o timeout");
    // The exchange ends at the failed write.
    EXPECT_EQ(log->reads, 0);
}

TEST(HamlibSessionClose, EndsConnectionThenKillsAndWaits) {
    std::vector<std::string> events;
    auto log = std::make_shared<ConnLog>();
    log->events = &events;
    {
        // The inner scope makes the destructor run as a third close, after the two explicit ones.
        HamlibSession session(std::make_unique<FakeProcess>(&events),
                              std::make_unique<ScriptedConn>(log, std::deque<std::string>{}, kTimeout));
        EXPECT_TRUE(session.running());
        session.Close();
        // No "write T 0" comes first, as this session was never keyed. The connection goes before
        // the process.
        EXPECT_THAT(events, ElementsAre("conn closed", "kill", "wait 600ms"));
        EXPECT_FALSE(session.running());
        // With the connection gone the call fails before it writes anything.
        EXPECT_EQ(session.PTTTimeout(false, 2s).message(), "Hamlib session is not running");
        session.Close();
    }
    // Unchanged from above, so neither the second Close nor the destructor killed or waited again.
    EXPECT_THAT(events, ElementsAre("conn closed", "kill", "wait 600ms"));
    EXPECT_THAT(log->writes, IsEmpty());

    // Going out of scope closes a session; a moved-from one is missing.
    events.clear();
    {
        // A process without a connection is enough to count as running and to be ended.
        HamlibSession first(std::make_unique<FakeProcess>(&events), nullptr);
        HamlibSession second(std::move(first));
        // Reading the moved-from session is intended: its members are left null, which is what a
        // missing session looks like.
        EXPECT_FALSE(first.running());
        // Moving must not end the daemon.
        EXPECT_THAT(events, IsEmpty());
    }
    // One kill for two destructors: the process belonged to the second session alone.
    EXPECT_THAT(events, ElementsAre("kill", "wait 600ms"));

    // Neither a process nor a connection, so Close has nothing to do and must not touch null
    // pointers.
    HamlibSession missing;
    missing.Close();
    EXPECT_EQ(missing.PTTTimeout(true, 2s).message(), "Hamlib session is not running");
}

// A rig that may still be keyed is released before the daemon is ended,
// within the session's release deadline; whatever comes of that release,
// the daemon is ended after it.
TEST(HamlibSessionClose, ReleasesARigThatMayBeKeyed) {
    // A key command counts as soon as it is tried, so a refused or unanswered "T 1" still calls
    // for a release. A successful "T 0" alone takes that back; "release refused" and "release
    // unanswered" therefore expect another one from Close.
    struct Case {
        const char* what;
        // Run in order, each taking one reply while there are some left. In "release unanswered"
        // the key uses up the one reply and the "T 0" ends in the time-out.
        std::vector<bool> commands;  // PTT calls before Close, true to key
        std::deque<std::string> replies;
        bool releases;  // Close sends "T 0"
    } cases[] = {
        {"never keyed", {}, {}, false},
        {"released only", {false}, {"RPRT 0\n"}, false},
        {"keyed", {true}, {"RPRT 0\n"}, true},
        {"keyed and released", {true, false}, {"RPRT 0\n", "RPRT 0\n"}, false},
        {"keyed, released, keyed", {true, false, true}, {"RPRT 0\n", "RPRT 0\n", "RPRT 0\n"}, true},
        {"key refused", {true}, {"RPRT -9\n"}, true},
        {"key unanswered", {true}, {}, true},
        {"release refused", {true, false}, {"RPRT 0\n", "RPRT -1\n"}, true},
        {"release unanswered", {true, false}, {"RPRT 0\n"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> events;
        auto log = std::make_shared<ConnLog>();
        log->events = &events;
        // 800ms differs from the 2s default and from the 2s given to the commands, so the check
        // below can tell which bound Close used.
        HamlibSession session(std::make_unique<FakeProcess>(&events),
                              std::make_unique<ScriptedConn>(log, c.replies, kTimeout), 800ms);
        for (bool on : c.commands) (void)session.PTTTimeout(on, 2s);  // the replies are the case; Close is the point
        // Drops what the commands wrote, leaving the list to show Close alone.
        events.clear();

        auto before = std::chrono::steady_clock::now();
        session.Close();
        auto after = std::chrono::steady_clock::now();
        // In the releasing cases the replies are used up by now, so the release itself fails; the
        // daemon must be ended all the same.
        std::vector<std::string> want = {"conn closed", "kill", "wait 600ms"};
        if (c.releases) {
            want.insert(want.begin(), "write T 0");
            // The last deadline is the release's own, because Close sends no command after it.
            EXPECT_GE(log->deadlines.back(), before + 800ms);
            EXPECT_LE(log->deadlines.back(), after + 800ms);
        }
        EXPECT_THAT(events, ElementsAreArray(want));
    }
}

// The fake reports that it is still there after the wait. Close must return regardless, give up
// its hold on the process and leave a line in the log.
TEST(HamlibSessionClose, LingeringProcessDoesNotHoldTheCaller) {
    std::vector<std::string> events;
    FakeEvents told;
    // The log receiver is declared before the session, as the session keeps a pointer to it.
    HamlibSession session(std::make_unique<FakeProcess>(&events, true), nullptr, 2s, &told);
    session.Close();
    EXPECT_FALSE(session.running());
    EXPECT_THAT(events, ElementsAre("kill", "wait 600ms"));
    EXPECT_THAT(told.logs(), ElementsAre("Hamlib process cleanup exceeded 600ms; continuing without blocking UI"));
}

class LocateRigctld : public ::testing::Test {
protected:
    // Creates a file, or with folder set a directory, at the given place below the temporary root,
    // along with the parents it needs. Returns the path as the UTF-8 text that locateRigctldFrom
    // is expected to give back.
    std::string make(std::initializer_list<const char*> parts, bool folder = false) {
        std::filesystem::path p = std::filesystem::u8path(temp.root());
        for (const char* part : parts) p /= part;
        if (folder) {
            std::filesystem::create_directories(p);
        } else {
            std::filesystem::create_directories(p.parent_path());
            // The content does not matter, since the search looks at existence and kind and does
            // not open the file.
            std::ofstream(p) << "MZ";
        }
        return p.u8string();
    }
    std::string root(const char* name) { return temp.path(name); }

    TestTempFolder temp;
};

// Candidates are added from the last place searched to the first, so each new file has to win over
// the one found before it.
TEST_F(LocateRigctld, SearchOrder) {
    const std::string exe = root("station"), local = root("local"), programs = root("programs");
    const char* notFound = "Hamlib rigctld.exe not found. Install the QAV Hamlib runtime or Tandrel";
    // None of the three folders holds a daemon yet.
    EXPECT_EQ(locateRigctldFrom(exe, local, programs).Err.message(), notFound);

    std::string third = make({"programs", "Tandrel", "Hamlib", "rigctld.exe"});
    EXPECT_EQ(locateRigctldFrom(exe, local, programs).Value, third);

    // A folder with the daemon's name is not the daemon.
    make({"local", "Programs", "Tandrel", "Hamlib", "rigctld.exe"}, true);
    EXPECT_EQ(locateRigctldFrom(exe, local, programs).Value, third);
    // The directory has to go before a file can take its name; remove succeeds here because it is
    // empty.
    std::filesystem::remove(std::filesystem::u8path(root("local")) / "Programs" / "Tandrel" / "Hamlib" / "rigctld.exe");
    std::string second = make({"local", "Programs", "Tandrel", "Hamlib", "rigctld.exe"});
    EXPECT_EQ(locateRigctldFrom(exe, local, programs).Value, second);

    std::string first = make({"station", "Hamlib", "rigctld.exe"});
    EXPECT_EQ(locateRigctldFrom(exe, local, programs).Value, first);
    // Ties the returned text to joinPath, the function the search builds its candidates with.
    EXPECT_EQ(first, joinPath(joinPath(exe, "Hamlib"), "rigctld.exe"));
}

TEST_F(LocateRigctld, UnsetVariableIsNotTheCurrentFolder) {
    // These two are what the search would hit if an empty variable were joined as a relative
    // folder, one for each variable.
    make({"Programs", "Tandrel", "Hamlib", "rigctld.exe"});
    make({"Tandrel", "Hamlib", "rigctld.exe"});
    std::filesystem::path saved = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the check, which
    // leaves it right for later tests even when the check fails.
    std::filesystem::current_path(std::filesystem::u8path(temp.root()));
    Result<std::string> found = locateRigctldFrom(root("station"), "", "");
    std::filesystem::current_path(saved);
    EXPECT_FALSE(found.ok()) << found.Value;
}

// A platform that records every call; Dial succeeds from the given attempt
// on (0: never) and the clock moves only by the waits asked for.
class StartHamlib : public ::testing::Test {
protected:
    // Sets up a selection that passes the checks. The lambdas read the fixture's members when they
    // are called, so a test can change readyAt, lingers or an error text after construction.
    StartHamlib() {
        // The model and the name need not belong together: the start passes on the number and
        // looks at the name just to see whether a radio is chosen.
        cfg.RigModel = 3087;
        cfg.RigName = "Icom IC-7300";
        cfg.RigCOM = "7";
        cfg.RigBaud = 0;
        platform.Locate = [this]() -> Result<std::string> {
            // Noted before the outcome is decided, so failed calls show up in the list too.
            events.push_back("locate");
            if (!locateError.empty()) return Error::fail(locateError);
            return program;
        };
        platform.Start = [this](const std::string& prog, const std::vector<std::string>& a,
                                const std::string& dir) -> Result<std::unique_ptr<RigctldProcess>> {
            events.push_back("start " + prog + " in " + dir);
            args = a;
            if (!startError.empty()) return Error::fail(startError);
            return std::unique_ptr<RigctldProcess>(std::make_unique<FakeProcess>(&events, lingers));
        };
        platform.Dial = [this](const std::string& address,
                               std::chrono::milliseconds timeout) -> Result<std::unique_ptr<Conn>> {
            events.push_back("dial " + address + " " + formatDuration(timeout));
            // Charges a dial with its whole timeout, which makes elapsed the longest time the
            // start could take.
            elapsed += timeout;
            // With readyAt 4 the counter gives 1, 2 and 3 for failed dials and succeeds at 4. It
            // is not reset between starts, so once it has reached readyAt further dials succeed at
            // once.
            if (readyAt == 0 || ++dials < readyAt) return Error::fail("dial tcp " + address + ": connection refused");
            // One reply is enough for a key command; a release sent after it runs into the
            // scripted time-out.
            return std::unique_ptr<Conn>(std::make_unique<ScriptedConn>(connLog, std::deque<std::string>{"RPRT 0\n"},
                                                                        kTimeout));
        };
        // Stands in for the pause between dials, so the retry tests do not wait.
        time.OnSleep = [this](std::chrono::nanoseconds d) {
            events.push_back("sleep " + formatDuration(d));
            elapsed += std::chrono::duration_cast<std::chrono::milliseconds>(d);
        };
        platform.Time = &time;
        platform.Events = &told;
    }

    // Picks out entries by how they begin, for tests that care about one kind of call and not the
    // whole sequence.
    std::vector<std::string> eventsLike(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        return out;
    }

    Config cfg = defaultConfig();
    FakeClock time;
    FakeEvents told;
    HamlibPlatform platform;
    std::string program = joinPath(joinPath("station", "Hamlib"), "rigctld.exe");
    std::string locateError, startError;
    int readyAt = 1;
    int dials = 0;
    bool lingers = false;
    std::chrono::milliseconds elapsed{0};
    // Fake processes write here when a session closes. Sessions are local to a test body and so
    // end before the fixture and this list do.
    std::vector<std::string> events;
    std::vector<std::string> args;
    std::shared_ptr<ConnLog> connLog = std::make_shared<ConnLog>();
};

TEST_F(StartHamlib, SelectionIsCheckedBeforeAnythingStarts) {
    const char* noRadio = "Select a Hamlib radio before using Hamlib PTT";
    const char* noPort = "Select the radio CAT COM port before using Hamlib PTT";
    // The radio is checked before the port: with neither chosen, the message is about the radio.
    // The "none" entry is recognised in any letter case and with blanks around it, and a name or
    // port of blanks counts as missing.
    struct Case {
        int64_t model;
        const char* name;
        const char* com;
        const char* err;
    } cases[] = {
        {0, "Icom IC-7300", "COM7", noRadio},        {-1, "Icom IC-7300", "COM7", noRadio},
        {3087, "None / Select Radio", "COM7", noRadio}, {3087, "  none / select RADIO ", "COM7", noRadio},
        {3087, "", "COM7", noRadio},                 {3087, " \t", "COM7", noRadio},
        {0, "None / Select Radio", "", noRadio},     {3087, "Icom IC-7300", "", noPort},
        {3087, "Icom IC-7300", "  ", noPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(format("%lld %s %s", static_cast<long long>(c.model), quote(c.name).c_str(),
                            quote(c.com).c_str()));
        cfg.RigModel = c.model;
        cfg.RigName = c.name;
        cfg.RigCOM = c.com;
        EXPECT_EQ(startHamlibWith(cfg, platform).Err.message(), c.err);
    }
    // Not even the search for the daemon has run.
    EXPECT_THAT(events, IsEmpty());

    // A complete selection gets as far as the search, whose error comes back unchanged with
    // nothing started.
    locateError = "Hamlib rigctld.exe not found. Install the QAV Hamlib runtime or Tandrel";
    cfg = defaultConfig();
    cfg.RigModel = 1;
    cfg.RigName = "Hamlib Dummy";
    cfg.RigCOM = "COM1";
    EXPECT_EQ(startHamlibWith(cfg, platform).Err.message(), locateError);
    EXPECT_THAT(events, ElementsAre("locate"));
}

// Covers the port's normal form, so "7" and " com7 " both become COM7, and the speed option, which
// appears for 38400 and is left out for 0 and -1.
TEST_F(StartHamlib, ArgumentListAndLogLine) {
    struct Case {
        int64_t model;
        const char* com;
        int64_t baud;
        std::vector<std::string> args;
    } cases[] = {
        {3087, "7", 0, {"-m", "3087", "-r", "COM7", "-T", "127.0.0.1", "-t", "4541"}},
        {3087, " com7 ", 38400, {"-m", "3087", "-r", "COM7", "-T", "127.0.0.1", "-t", "4541", "-s", "38400"}},
        {1, "COM12", -1, {"-m", "1", "-r", "COM12", "-T", "127.0.0.1", "-t", "4541"}},
        // Whatever is typed as the port stays one argument.
        {2, "com7 -t 80", 0, {"-m", "2", "-r", "COM7 -T 80", "-T", "127.0.0.1", "-t", "4541"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com);
        // Also removes the kill and wait that the previous round's session left when it went out
        // of scope.
        events.clear();
        cfg.RigModel = c.model;
        cfg.RigCOM = c.com;
        cfg.RigBaud = c.baud;
        told.clear();
        Result<HamlibSession> session = startHamlibWith(cfg, platform);
        ASSERT_TRUE(session.ok()) << session.Err.message();
        EXPECT_THAT(args, ElementsAreArray(c.args));
        std::string joined;
        // Built the way the start builds its log line, with a blank between arguments and none in
        // front.
        for (const std::string& a : c.args) joined += (joined.empty() ? "" : " ") + a;
        EXPECT_THAT(told.logs(), ElementsAre("Starting Hamlib PTT-only: " + joined));
        // The daemon runs in the folder that holds its program.
        EXPECT_THAT(eventsLike("start"), ElementsAre("start " + program + " in " + joinPath("station", "Hamlib")));
    }
}

TEST_F(StartHamlib, StartFailureIsReturnedUnchanged) {
    startError = "start rigctld.exe: Access is denied.";
    EXPECT_EQ(startHamlibWith(cfg, platform).Err.message(), startError);
    // Without a process there is nothing to connect to, so the retry loop must not begin.
    EXPECT_THAT(eventsLike("dial"), IsEmpty());
}

TEST_F(StartHamlib, RetriesUntilTheDaemonListens) {
    readyAt = 4;
    Result<HamlibSession> session = startHamlibWith(cfg, platform);
    ASSERT_TRUE(session.ok()) << session.Err.message();
    std::vector<std::string> want = {"locate", "start " + program + " in " + joinPath("station", "Hamlib")};
    // Three failed dials, each followed by a pause; the fourth succeeds and returns without one.
    for (int i = 0; i < 3; ++i) {
        want.push_back("dial 127.0.0.1:4541 150ms");
        want.push_back("sleep 100ms");
    }
    want.push_back("dial 127.0.0.1:4541 150ms");
    EXPECT_THAT(events, ElementsAreArray(want));

    // The session speaks over the connection that succeeded.
    EXPECT_FALSE(session.Value.PTTTimeout(true, 2s));
    // The scripted connection behind this log is made on a successful dial alone, so the write
    // proves which connection is in use.
    EXPECT_THAT(connLog->writes, ElementsAre("T 1\n"));
    session.Value.Close();
    // Successful starts leave the killing to the session, and it happens once.
    EXPECT_THAT(eventsLike("kill"), ElementsAre("kill"));
}

// The daemon is killed and waited for, but only so long: one that lingers
// is left to the system and noted in the log.
TEST_F(StartHamlib, DaemonThatNeverListensIsEnded) {
    // Zero makes the fake refuse all dials.
    readyAt = 0;
    for (bool lingering : {false, true}) {
        SCOPED_TRACE(lingering ? "lingering" : "gone at once");
        lingers = lingering;
        events.clear();
        elapsed = 0s;
        told.clear();
        Result<HamlibSession> session = startHamlibWith(cfg, platform);
        EXPECT_EQ(session.Err.message(),
                  "rigctld did not become ready; verify radio COM port and close other CAT software");
        // A failed result still carries a default session, which must not look like a running one.
        EXPECT_FALSE(session.Value.running());
        EXPECT_EQ(eventsLike("dial 127.0.0.1:4541 150ms").size(), 40u);
        // As many pauses as dials: the last failed attempt is followed by one too.
        EXPECT_EQ(eventsLike("sleep 100ms").size(), 40u);
        // 40 x (150ms + 100ms) = 10000ms.
        EXPECT_EQ(elapsed, 10s);
        // Looks at the end of the list, since the kill must come after the last attempt.
        EXPECT_THAT(std::vector<std::string>(events.end() - 2, events.end()), ElementsAre("kill", "wait 600ms"));
        // Counts this one message because the log also holds the line about starting.
        EXPECT_EQ(told.logged("Hamlib process cleanup exceeded 600ms"), lingering ? 1u : 0u);
    }
}

// The release that closing sends for a keyed rig is bounded as the normal
// release is for that radio.
TEST_F(StartHamlib, ReleaseDeadlineFollowsTheRadio) {
    // Starts with one model that has the short deadline and then takes two others, among them a
    // nearby number, that must get the 2s default.
    struct Case {
        int64_t model;
        std::chrono::milliseconds deadline;
    } cases[] = {{3087, 800ms}, {3073, 2s}, {1, 2s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        cfg.RigModel = c.model;
        // Dial hands the current log to the connection it makes, so a fresh one per radio keeps
        // the entry numbers below right.
        connLog = std::make_shared<ConnLog>();
        Result<HamlibSession> session = startHamlibWith(cfg, platform);
        ASSERT_TRUE(session.ok()) << session.Err.message();
        // Keying is what makes Close send a release; its 2s are kept apart from the 800ms expected
        // later.
        ASSERT_FALSE(session.Value.PTTTimeout(true, 2s));
        auto before = std::chrono::steady_clock::now();
        session.Value.Close();
        auto after = std::chrono::steady_clock::now();
        EXPECT_THAT(connLog->writes, ElementsAre("T 1\n", "T 0\n"));
        // Entry 0 belongs to the key and entry 1 to the release. The release gets no reply here,
        // but its deadline is set before anything is sent.
        ASSERT_EQ(connLog->deadlines.size(), 2u);
        EXPECT_GE(connLog->deadlines[1], before + c.deadline);
        EXPECT_LE(connLog->deadlines[1], after + c.deadline);
        // Checks the lookup directly as well, so a failure shows whether the value or its way into
        // the session is at fault.
        EXPECT_EQ(rigReleaseDeadline(c.model), c.deadline);
    }
}

}  // namespace
}  // namespace qav
