#include "station/ptt/serial_ptt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/format.h"
#include "station/serial/fake_serial.h"

namespace qav {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class SerialPTT : public ::testing::Test {
protected:
    // The calls made since the last look.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> out;
        out.swap(fake.calls);
        return out;
    }

    // Declared first, so that the closing calls of the ExternalPTT under
    // test still reach it.
    FakeSerial fake;
    ExternalPTT ptt{FakeSerial::ops()};
};

TEST_F(SerialPTT, OpensTheDevicePathOfTheNormalisedName) {
    for (const char* typed : {"5", " com5 ", "COM5"}) {
        ASSERT_FALSE(ptt.set(typed, "RTS", false, false)) << typed;
        EXPECT_THAT(takeCalls(), ElementsAre("open \\\\.\\COM5 #1", "CLRRTS #1", "close #1")) << typed;
        fake.nextHandle = 1;
    }
    ASSERT_FALSE(ptt.set("COM", "RTS", false, false));
    EXPECT_EQ(takeCalls().front(), "open \\\\.\\COM #1");
}

TEST_F(SerialPTT, NoPortConfiguredOpensNothing) {
    for (const char* typed : {"", "   "}) {
        for (bool on : {true, false}) {
            Error err = ptt.set(typed, "RTS", on, false);
            EXPECT_EQ(err.message(), "External PTT COM port is not configured");
        }
    }
    EXPECT_THAT(fake.calls, IsEmpty());
}

// Each row keys and then releases one port: the key leaves it open, the
// release changes the same lines the other way and closes it.
TEST_F(SerialPTT, LineActionsInOrder) {
    struct Case {
        const char* line;
        bool invert;
        std::vector<std::string> key;
        std::vector<std::string> release;
    } cases[] = {
        {"RTS", false, {"SETRTS #1"}, {"CLRRTS #1"}},
        {"RTS", true, {"CLRRTS #1"}, {"SETRTS #1"}},
        {"DTR", false, {"SETDTR #1"}, {"CLRDTR #1"}},
        {"DTR", true, {"CLRDTR #1"}, {"SETDTR #1"}},
        {"RTS+DTR", false, {"SETRTS #1", "SETDTR #1"}, {"CLRRTS #1", "CLRDTR #1"}},
        {"RTS+DTR", true, {"CLRRTS #1", "CLRDTR #1"}, {"SETRTS #1", "SETDTR #1"}},
        {"rts", false, {"SETRTS #1"}, {"CLRRTS #1"}},
        {"Rts+dtr", false, {"SETRTS #1", "SETDTR #1"}, {"CLRRTS #1", "CLRDTR #1"}},
        {"NONE", false, {}, {}},
        {" RTS", false, {}, {}},
        {"DTR+RTS", false, {}, {}},
        {"", true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(format("line %s invert %d", quote(c.line).c_str(), c.invert));
        fake.nextHandle = 1;
        ASSERT_FALSE(ptt.set("COM5", c.line, true, c.invert));
        std::vector<std::string> key = {"open \\\\.\\COM5 #1"};
        key.insert(key.end(), c.key.begin(), c.key.end());
        EXPECT_THAT(takeCalls(), ElementsAreArray(key));
        EXPECT_TRUE(ptt.isHeld("COM5"));

        ASSERT_FALSE(ptt.set("COM5", c.line, false, c.invert));
        std::vector<std::string> release = c.release;
        release.push_back("close #1");
        EXPECT_THAT(takeCalls(), ElementsAreArray(release));
        EXPECT_FALSE(ptt.isHeld("COM5"));
    }
}

TEST_F(SerialPTT, HeldPortIsReusedAndReleasedOnce) {
    ASSERT_FALSE(ptt.set("5", "RTS", true, false));
    ASSERT_FALSE(ptt.set("com5", "RTS", true, false));
    EXPECT_THAT(takeCalls(), ElementsAre("open \\\\.\\COM5 #1", "SETRTS #1", "SETRTS #1"));

    ASSERT_FALSE(ptt.set("COM5", "RTS", false, false));
    EXPECT_THAT(takeCalls(), ElementsAre("CLRRTS #1", "close #1"));

    // A release with nothing held opens the port for the purpose.
    ASSERT_FALSE(ptt.set("COM5", "RTS", false, false));
    EXPECT_THAT(takeCalls(), ElementsAre("open \\\\.\\COM5 #2", "CLRRTS #2", "close #2"));
    EXPECT_FALSE(ptt.isHeld("COM5"));
}

TEST_F(SerialPTT, PortsAreHeldSeparately) {
    ASSERT_FALSE(ptt.set("COM5", "RTS", true, false));
    ASSERT_FALSE(ptt.set("7", "DTR", true, false));
    ASSERT_FALSE(ptt.set("com5", "RTS", false, false));
    EXPECT_THAT(takeCalls(), ElementsAre("open \\\\.\\COM5 #1", "SETRTS #1", "open \\\\.\\COM7 #2", "SETDTR #2",
                                         "CLRRTS #1", "close #1"));
    EXPECT_FALSE(ptt.isHeld("COM5"));
    EXPECT_TRUE(ptt.isHeld("COM7"));
}

// A release that arrives while another request is using the held port (a
// PTT test keying during a transmission) waits for it and still ends with
// the lines cleared and the port closed.
TEST_F(SerialPTT, ReleaseDuringAKeyOfTheSamePort) {
    ASSERT_FALSE(ptt.set("COM5", "RTS", true, false));
    takeCalls();

    std::promise<void> inside, proceed;
    std::shared_future<void> go = proceed.get_future().share();
    bool first = true;  // only the keyer's call is held up
    fake.beforeEscape = [&] {
        if (!first) return;
        first = false;
        inside.set_value();
        go.wait();
    };
    std::thread keyer([&] { EXPECT_FALSE(ptt.set("COM5", "RTS", true, false)); });
    inside.get_future().wait();
    std::future<Error> release = std::async(std::launch::async, [&] { return ptt.set("COM5", "RTS", false, false); });
    // Give the release every chance to overtake the key before letting the
    // key finish; it must not.
    EXPECT_EQ(release.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    proceed.set_value();
    keyer.join();
    EXPECT_FALSE(release.get());

    EXPECT_THAT(takeCalls(), ElementsAre("SETRTS #1", "CLRRTS #1", "close #1"));
    EXPECT_FALSE(ptt.isHeld("COM5"));
    EXPECT_THAT(fake.openHandles, IsEmpty());
}

TEST_F(SerialPTT, OwnerClosesWhatIsStillHeld) {
    {
        ExternalPTT station(FakeSerial::ops());
        ASSERT_FALSE(station.set("COM5", "RTS", true, false));
        ASSERT_FALSE(station.set("COM6", "RTS", true, false));
        takeCalls();
    }
    EXPECT_THAT(takeCalls(), UnorderedElementsAre("close #1", "close #2"));
    EXPECT_THAT(fake.openHandles, IsEmpty());
}

TEST_F(SerialPTT, OpenFailureNamesThePort) {
    for (bool null : {false, true}) {
        fake.failing = null ? std::set<std::string>{} : std::set<std::string>{"open"};
        fake.openReturnsNull = null;
        for (bool on : {true, false}) {
            Error err = ptt.set(" com9", "RTS+DTR", on, false);
            EXPECT_EQ(err.message(), "could not open COM9: The system cannot find the file specified.");
            EXPECT_THAT(takeCalls(), ElementsAre("open \\\\.\\COM9 failed"));
            EXPECT_FALSE(ptt.isHeld("COM9"));
        }
    }
}

// A failed key or release always ends with the port closed and not held; a
// key that changed RTS before DTR was refused puts RTS back to released.
TEST_F(SerialPTT, LineFailuresCloseThePort) {
    const std::string open = "open \\\\.\\COM5 #1";
    struct Case {
        const char* what;
        bool heldBefore;
        bool on;
        bool invert;
        const char* failing;
        const char* err;
        std::vector<std::string> calls;
    } cases[] = {
        {"key, SETRTS refused", false, true, false, "SETRTS", "SETRTS failed: The request is not supported.",
         {open, "SETRTS #1", "close #1"}},
        {"key, SETDTR refused", false, true, false, "SETDTR", "SETDTR failed: The request is not supported.",
         {open, "SETRTS #1", "SETDTR #1", "CLRRTS #1", "close #1"}},
        {"inverted key, CLRDTR refused", false, true, true, "CLRDTR", "CLRDTR failed: The request is not supported.",
         {open, "CLRRTS #1", "CLRDTR #1", "SETRTS #1", "close #1"}},
        {"second key of a held port, SETDTR refused", true, true, false, "SETDTR",
         "SETDTR failed: The request is not supported.", {"SETRTS #1", "SETDTR #1", "CLRRTS #1", "close #1"}},
        {"release, CLRRTS refused", false, false, false, "CLRRTS", "CLRRTS failed: The request is not supported.",
         {open, "CLRRTS #1", "close #1"}},
        {"release, CLRDTR refused", false, false, false, "CLRDTR", "CLRDTR failed: The request is not supported.",
         {open, "CLRRTS #1", "CLRDTR #1", "close #1"}},
        {"release of a held port, CLRRTS refused", true, false, false, "CLRRTS",
         "CLRRTS failed: The request is not supported.", {"CLRRTS #1", "close #1"}},
        {"inverted release, SETRTS refused", false, false, true, "SETRTS",
         "SETRTS failed: The request is not supported.", {open, "SETRTS #1", "close #1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.nextHandle = 1;
        fake.failing.clear();
        if (c.heldBefore) {
            ASSERT_FALSE(ptt.set("COM5", "RTS+DTR", true, c.invert));
            takeCalls();
        }
        fake.failing.insert(c.failing);
        Error err = ptt.set("COM5", "RTS+DTR", c.on, c.invert);
        EXPECT_EQ(err.message(), c.err);
        EXPECT_THAT(takeCalls(), ElementsAreArray(c.calls));
        EXPECT_FALSE(ptt.isHeld("COM5"));
        EXPECT_THAT(fake.openHandles, IsEmpty());
    }
}

}  // namespace
}  // namespace qav
