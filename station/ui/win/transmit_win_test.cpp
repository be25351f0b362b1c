// SEND on the air through the rigctld double, and closing while the
// transmitter is held.

#include "station/ui/win/station_ui_test_win.h"

#include "station/ui/win/transmit_win.h"

namespace qav {
namespace {

using namespace std::chrono_literals;

// ---- transmitting ------------------------------------------------------------

// The rigctld double beside the test program answers as told and records
// every command it is sent.
class Transmitting : public StationUI {
protected:
    void SetUp() override {
        StationUI::SetUp();
        recordPath = joinPath(exeDir(), "rigctld_double_record.txt");
        removeFile(recordPath);
        SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE_RECORD", wstr(recordPath).c_str());
        station->config().update([](Config& c) {
            c.Mode = "PACKET";
            c.MyCall = "N0TST";
            c.Dest = "APQAV";
            c.Path = "DIRECT";
            c.Keying = "HAMLIB PTT";
            c.RigModel = 3073;
            c.RigName = "Icom IC-7300";
            c.RigCOM = "COM5";
        });
    }
    void TearDown() override {
        StationUI::TearDown();
        SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE", nullptr);
        SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE_RECORD", nullptr);
        removeFile(recordPath);
    }
    void behave(const char* words) { SetEnvironmentVariableW(L"QAV_RIGCTLD_DOUBLE", wstr(words).c_str()); }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        Result<std::string> all = readFile(recordPath);
        size_t at = 0;
        while (all.ok() && (at = all.Value.find("cmd=", at)) != std::string::npos) {
            size_t end = all.Value.find('\n', at);
            out.push_back(all.Value.substr(at + 4, end - at - 4));
            at = end;
        }
        return out;
    }
    DWORD daemonId() const {
        Result<std::string> all = readFile(recordPath);
        size_t at = all.ok() ? all.Value.find("pid=") : std::string::npos;
        return at == std::string::npos ? 0 : static_cast<DWORD>(std::stoul(all.Value.substr(at + 4)));
    }
    static bool processGone(DWORD id) {
        HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, id);
        if (h == nullptr) return true;
        const bool gone = WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
        CloseHandle(h);
        return gone;
    }
    bool idleAgain() {
        return pumpUntil([this] { return !station->ownTransmitPending() && !station->transmitter().busy() && text(kPTTStatusLabel) == "PTT: IDLE"; }, 20000ms);
    }

    std::string recordPath;
};

TEST_F(Transmitting, SendKeysTheRigAroundTheBurstAndEndsTheDaemon) {
    open();
    setText(ctl(kTxMessageEdit), " hello ");
    LogMark mark;
    command(main, kIdSend, BN_CLICKED, ctl(kSendButton));
    EXPECT_FALSE(IsWindowEnabled(ctl(kSendButton)));
    // A second SEND meanwhile does nothing.
    command(main, kIdSend, BN_CLICKED, ctl(kSendButton));
    ASSERT_TRUE(idleAgain());
    ASSERT_TRUE(pumpUntil([] { return contains(monitorText(), "TX: AX.25 UI frame sent:  hello \r\n"); }));
    EXPECT_EQ(commands(), (std::vector<std::string>{"T 1", "T 0"}));
    EXPECT_TRUE(processGone(daemonId()));
    const std::string log = mark.added();
    std::vector<size_t> at;
    for (const char* stage : {" TX stage FRAME READY bytes=", " TX stage AUDIO OPEN", " TX stage HAMLIB START",
                              " TX stage RIG READY", " TX stage PTT ON", " TX stage AUDIO WRITE", " TX stage AUDIO DONE",
                              " TX stage PTT OFF", " TX complete mode=PACKET keying=HAMLIB PTT bytes=",
                              " TX cleanup HAMLIB CLOSED"}) {
        at.push_back(log.find(stage));
        ASSERT_NE(at.back(), std::string::npos) << stage << "\n" << log;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << log;
    EXPECT_TRUE(shownBoxes().empty());
    EXPECT_TRUE(IsWindowEnabled(ctl(kSendButton)));
}

TEST_F(Transmitting, AReleaseNeverConfirmedIsReportedAndTheDaemonStillEnds) {
    behave("silent-release");
    open();
    setText(ctl(kTxMessageEdit), "unkey");
    LogMark mark;
    command(main, kIdSend, BN_CLICKED, ctl(kSendButton));
    ASSERT_TRUE(pumpUntil([] { return shownBoxes().size() == 1; }, 20000ms));
    ASSERT_TRUE(idleAgain());
    const Box box = shownBoxes()[0];
    EXPECT_EQ(box.Caption, "QAV PTT");
    EXPECT_EQ(box.Style, 16u);
    EXPECT_EQ(box.Text, "PTT OFF confirmation failed. Check the radio and manually unkey if necessary.\r\n\r\n"
                        "read tcp 127.0.0.1:4541: i/o timeout");
    EXPECT_TRUE(contains(monitorText(), "WARNING: PTT OFF confirmation failed - check radio PTT state.\r\n"));
    EXPECT_TRUE(contains(mark.added(), " PTT unkey failed: read tcp 127.0.0.1:4541: i/o timeout\r\n"));
    EXPECT_TRUE(contains(mark.added(), " TX cleanup HAMLIB CLOSED\r\n"));
    EXPECT_TRUE(processGone(daemonId()));
}

TEST_F(Transmitting, MonitorModeRefusesWithAWarningAndKeysNothing) {
    station->config().update([](Config& c) { c.Mode = "MONITOR"; });
    open();
    LogMark mark;
    command(main, kIdSend, BN_CLICKED, ctl(kSendButton));
    ASSERT_TRUE(pumpUntil([] { return shownBoxes().size() == 1; }));
    // Monitor mode's own label comes back once the transmitter is free.
    ASSERT_TRUE(pumpUntil([this] { return !station->ownTransmitPending() && !station->transmitter().busy() && text(kPTTStatusLabel) == "PTT: RX ONLY"; }));
    EXPECT_EQ(shownBoxes()[0].Caption, "QAV TX");
    EXPECT_EQ(shownBoxes()[0].Text, "Monitor mode is receive-only");
    EXPECT_EQ(shownBoxes()[0].Style, 48u);
    EXPECT_TRUE(contains(mark.added(), " TX blocked: Monitor mode is receive-only\r\n"));
    EXPECT_EQ(daemonId(), 0u);
}

// A transmitter held keyed past the close's wait (here by the test itself)
// is released by the close through a connection of its own to rigctld.
TEST_F(Transmitting, ClosingReleasesATransmitterStillHeldAfterItsWait) {
    open();
    TransmitterClaim held = station->transmitter().take();
    ASSERT_TRUE(held.held());
    std::unique_ptr<Keying> keying = station->keyer().begin(station->config().current());
    ASSERT_FALSE(keying->startRig());
    ASSERT_FALSE(keying->key());
    LogMark mark;
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(commands(), (std::vector<std::string>{"T 1", "T 0"}));
    EXPECT_TRUE(contains(mark.added(), " Closing while the transmitter is still taken after 5s\r\n"));
    EXPECT_TRUE(contains(mark.added(), " PTT forced release through rigctld\r\n"));
    (void)keying->release();  // its own release after the forced one: the answer is not the point
    keying.reset();
    held.release();
    EXPECT_TRUE(processGone(daemonId()));
}

}  // namespace
}  // namespace qav
