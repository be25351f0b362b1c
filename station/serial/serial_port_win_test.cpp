// The Win32 serial calls on a virtual port: COM5 is one end of a pty pair
// whose other end, a Linux path, is in QAV_TEST_SERIAL_PEER.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "common/wstr.h"
#include "station/serial/serial_port.h"

namespace qav {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;

// The peer end as Wine shows a Linux path: on the drive that maps "/".
std::string peerPath() {
    const char* peer = std::getenv("QAV_TEST_SERIAL_PEER");
    if (peer == nullptr) return std::string();
    std::string path = std::string("Z:") + peer;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool writeToPeer(const std::string& data) {
    HANDLE h = CreateFileW(wstr(peerPath()).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
    CloseHandle(h);
    return ok;
}

TEST(SerialPortWin, ReadsWhatThePeerSends) {
    if (peerPath().empty()) GTEST_SKIP() << "no virtual serial port (run through scripts/testenv.sh)";
    Result<SerialPort> port = SerialPort::open(windowsSerialOps(), "COM5");
    ASSERT_TRUE(port.ok()) << port.Err.message();
    ASSERT_FALSE(port.Value.configure("baud=4800 parity=N data=8 stop=1"));
    ASSERT_FALSE(port.Value.setTimeouts(SerialTimeouts{50, 0, 100, 0, 100}));
    ASSERT_FALSE(port.Value.purge(SerialPurge::RXClear));

    // Nothing was sent yet: a read gives up at its time-out, empty.
    char buffer[256];
    Result<size_t> idle = port.Value.read(buffer, sizeof buffer);
    ASSERT_TRUE(idle.ok()) << idle.Err.message();
    EXPECT_EQ(idle.Value, 0u);

    const std::string sentence = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
    ASSERT_TRUE(writeToPeer(sentence)) << "cannot write to " << peerPath();
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < sentence.size() && std::chrono::steady_clock::now() < deadline) {
        Result<size_t> n = port.Value.read(buffer, sizeof buffer);
        ASSERT_TRUE(n.ok()) << n.Err.message();
        got.append(buffer, n.Value);
    }
    EXPECT_EQ(got, sentence);

    // A mode text the system cannot read is refused, naming it.
    EXPECT_THAT(port.Value.configure("baud=fast").message(),
                StartsWith("could not configure COM5 as \"baud=fast\": "));
}

}  // namespace
}  // namespace qav
