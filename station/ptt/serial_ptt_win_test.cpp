// RTS/DTR keying through the real Win32 serial calls: a port that does not
// exist, and a virtual port (a pty behind COM5) that has no modem lines.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/format.h"
#include "station/ptt/serial_ptt.h"

namespace qav {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(SerialPTTWin, NoPortConfigured) {
    ExternalPTT ports(windowsSerialOps());
    EXPECT_EQ(ports.set(" ", "RTS", true, false).message(), "External PTT COM port is not configured");
}

TEST(SerialPTTWin, PortThatDoesNotExist) {
    ExternalPTT ports(windowsSerialOps());
    Error err = ports.set(" com9 ", "RTS", true, false);
    EXPECT_THAT(err.message(), StartsWith("could not open COM9: "));
    EXPECT_GT(err.message().size(), std::string("could not open COM9: ").size()) << "no system text";
}

// The Win32 table with the handles it opened and closed noted down, since
// Wine lets a second open of a serial port succeed and so cannot show
// whether a port is still held.
struct Noted {
    static std::vector<HANDLE> opened;
    static std::vector<HANDLE> closed;
    static SerialHandle open(const std::string& path, std::string* sysError) {
        SerialHandle h = windowsSerialOps().Open(path, sysError);
        if (h != invalidSerialHandle() && h != nullptr) opened.push_back(h);
        return h;
    }
    static void close(SerialHandle h) {
        closed.push_back(h);
        windowsSerialOps().Close(h);
    }
    static SerialOps table() {
        SerialOps ops = windowsSerialOps();
        ops.Open = open;
        ops.Close = close;
        return ops;
    }
    static const SerialOps ops;
};
std::vector<HANDLE> Noted::opened;
std::vector<HANDLE> Noted::closed;
const SerialOps Noted::ops = Noted::table();

// Whether h is an open serial port handle of this process.
bool openPort(HANDLE h) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    return GetCommState(h, &dcb) != 0;
}

class VirtualPort : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QAV_TEST_SERIAL_PEER") == nullptr)
            GTEST_SKIP() << "no virtual serial port (run through scripts/testenv.sh)";
        Noted::opened.clear();
        Noted::closed.clear();
    }
};

// The pty refuses every modem-line call: each request names the first call
// it made, leaves the other line alone and closes the port again.
TEST_F(VirtualPort, RefusedLineCallIsNamed) {
    struct Case {
        const char* line;
        bool on;
        bool invert;
        const char* call;
    } cases[] = {
        {"RTS", true, false, "SETRTS"},
        {"DTR", true, true, "CLRDTR"},
    };
    ExternalPTT ptt(Noted::ops);
    ExternalPTT stationPorts(windowsSerialOps());
    for (const Case& c : cases) {
        SCOPED_TRACE(format("%s on %d invert %d", c.line, c.on, c.invert));
        Noted::opened.clear();
        Noted::closed.clear();
        Error err = ptt.set("5", c.line, c.on, c.invert);
        EXPECT_THAT(err.message(), StartsWith(std::string(c.call) + " failed: "));
        EXPECT_GT(err.message().size(), std::string(c.call).size() + 9) << "no system text";
        ASSERT_EQ(Noted::opened.size(), 1u);
        EXPECT_THAT(Noted::closed, ElementsAre(Noted::opened[0]));
        EXPECT_FALSE(ptt.isHeld("COM5"));

        // Ports on the plain Win32 table give the same answer.
        EXPECT_EQ(stationPorts.set("com5", c.line, c.on, c.invert).message(), err.message());
    }
}

// With a line text that asks for no line, keying succeeds and the port stays
// open until the release for it.
TEST_F(VirtualPort, KeyHoldsThePortUntilRelease) {
    ExternalPTT ptt(Noted::ops);
    ASSERT_FALSE(ptt.set("COM5", "NONE", true, false));
    ASSERT_FALSE(ptt.set("5", "NONE", true, false));
    ASSERT_EQ(Noted::opened.size(), 1u);
    HANDLE held = Noted::opened[0];
    EXPECT_THAT(Noted::closed, IsEmpty());
    EXPECT_TRUE(ptt.isHeld("COM5"));
    EXPECT_TRUE(openPort(held));

    ASSERT_FALSE(ptt.set(" com5", "NONE", false, false));
    EXPECT_THAT(Noted::closed, ElementsAre(held));
    EXPECT_FALSE(ptt.isHeld("COM5"));
    EXPECT_FALSE(openPort(held));
}

}  // namespace
}  // namespace qav
