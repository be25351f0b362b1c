#include "station/serial/serial_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/serial/fake_serial.h"

namespace qav {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char* const kMode = "baud=4800 parity=N data=8 stop=1";

SerialPort mustOpen(const std::string& name) {
    Result<SerialPort> port = SerialPort::open(FakeSerial::ops(), name);
    EXPECT_TRUE(port.ok()) << port.Err.message();
    return std::move(port.Value);
}

// What a receiver on the port does: settings, time-outs, a purge and reads,
// each passed to the platform as given, the chunks it delivers split to the
// reader's buffer, and the port closed once when its owner goes.
TEST(SerialPort, ReceiverSetupAndReads) {
    FakeSerial fake;
    fake.chunks = {"$GPRMC,1", "23519*6A\r\n"};
    std::vector<std::string> got;
    {
        SerialPort port = mustOpen("COM5");
        ASSERT_FALSE(port.configure(kMode));
        ASSERT_FALSE(port.setTimeouts(SerialTimeouts{50, 0, 100, 0, 100}));
        ASSERT_FALSE(port.purge(SerialPurge::RXClear));
        char buffer[6];
        for (int i = 0; i < 5; ++i) {
            Result<size_t> n = port.read(buffer, sizeof buffer);
            ASSERT_TRUE(n.ok()) << n.Err.message();
            got.emplace_back(buffer, n.Value);
        }
    }
    EXPECT_THAT(got, ElementsAre("$GPRMC", ",1", "23519*", "6A\r\n", ""));
    EXPECT_THAT(fake.calls, ElementsAre("open \\\\.\\COM5 #1", "configure #1 baud=4800 parity=N data=8 stop=1",
                                        "timeouts #1 50 0 100 0 100", "purge #1 RXCLEAR", "read #1 6", "read #1 6",
                                        "read #1 6", "read #1 6", "read #1 6", "close #1"));
    EXPECT_THAT(fake.openHandles, IsEmpty());
}

// A failed call names itself, the port and the system's reason; the port
// stays open for its owner to decide, and is still closed exactly once.
TEST(SerialPort, FailuresNameTheCallAndThePort) {
    const char* const refused = "The request is not supported.";
    struct Case {
        const char* failing;
        std::string err;
    } cases[] = {
        {"configure", format("could not configure COM7 as \"%s\": %s", kMode, refused)},
        {"timeouts", format("could not set the time-outs of COM7: %s", refused)},
        {"purge", format("could not purge COM7: %s", refused)},
        {"read", format("could not read COM7: %s", refused)},
        {"SETDTR", format("SETDTR failed: %s", refused)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        FakeSerial fake;
        fake.failing = {c.failing};
        {
            SerialPort port = mustOpen("COM7");
            std::vector<Error> errors = {port.configure(kMode), port.setTimeouts(SerialTimeouts{}),
                                         port.purge(SerialPurge::RXClear), port.escape(SerialEscape::SetDTR)};
            char buffer[16];
            errors.push_back(port.read(buffer, sizeof buffer).Err);
            std::vector<std::string> messages;
            for (const Error& e : errors)
                if (e) messages.push_back(e.message());
            EXPECT_THAT(messages, ElementsAre(c.err));
            EXPECT_TRUE(port.isOpen());
        }
        EXPECT_EQ(fake.calls.back(), "close #1");
        EXPECT_THAT(fake.openHandles, IsEmpty());
    }
}

TEST(SerialPort, OpenFailureNamesThePort) {
    for (bool null : {false, true}) {
        FakeSerial fake;
        if (null) fake.openReturnsNull = true;
        else fake.failing = {"open"};
        Result<SerialPort> port = SerialPort::open(FakeSerial::ops(), "COM9");
        EXPECT_EQ(port.Err.message(), "could not open COM9: The system cannot find the file specified.");
        EXPECT_FALSE(port.Value.isOpen());
        EXPECT_THAT(fake.calls, ElementsAre("open \\\\.\\COM9 failed"));
    }
}

// Moving hands the one handle on; closing twice, or a moved-from port, never
// reaches the platform again.
TEST(SerialPort, OwnershipMovesAndClosesOnce) {
    FakeSerial fake;
    SerialPort first = mustOpen("COM5");
    SerialPort second = mustOpen("COM6");
    SerialPort moved(std::move(first));
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(moved.isOpen());
    second = std::move(moved);  // closes COM6's handle, takes COM5's
    EXPECT_THAT(fake.openHandles, ElementsAre(1));
    EXPECT_EQ(first.purge(SerialPurge::RXClear).message(), "the serial port is not open");
    second.close();
    second.close();
    EXPECT_THAT(fake.calls, ElementsAre("open \\\\.\\COM5 #1", "open \\\\.\\COM6 #2", "close #2", "close #1"));
}

}  // namespace
}  // namespace qav
