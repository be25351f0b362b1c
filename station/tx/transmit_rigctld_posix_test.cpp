// A whole transmission keyed through Debian's real rigctld: the daemon
// holds PTT while the audio plays and not after.

#include <gtest/gtest.h>

#include "common/fake_clock.h"
#include "station/audio/fake_winmm.h"
#include "station/fake_events.h"
#include "station/modem/ax25.h"
#include "station/ptt/hamlib_session.h"
#include "station/ptt/real_rigctld_posix.h"
#include "station/tx/transmit_sequence.h"

namespace qav {
namespace {

class SessionRig final : public PTTRig {
public:
    explicit SessionRig(HamlibSession s) : session_(std::move(s)) {}
    Error PTTTimeout(bool on, std::chrono::nanoseconds deadline) override { return session_.PTTTimeout(on, deadline); }
    void Close() override { session_.Close(); }

private:
    HamlibSession session_;
};

TEST(TransmitThroughRealRigctld, LeavesTheRigReleased) {
    const std::string program = findInPath("rigctld");
    if (program.empty()) GTEST_SKIP() << "rigctld is not installed (Debian package libhamlib-utils)";
    Rigctld daemon(program, true);
    Result<std::unique_ptr<Conn>> probe = daemon.connect();
    ASSERT_TRUE(probe.ok()) << probe.Err.message();

    std::string stateWhilePlaying;
    KeyerPlatform platform;
    platform.StartHamlib = [&](const Config&) -> Result<std::unique_ptr<PTTRig>> {
        Result<std::unique_ptr<Conn>> conn = daemon.connect();
        if (!conn.ok()) return conn.Err;
        return std::unique_ptr<PTTRig>(new SessionRig(HamlibSession(nullptr, std::move(conn.Value))));
    };
    Keyer keyer(platform);
    FakeWinmm fake;
    WinmmTable mm = fake.table();
    FakeClock time;
    // The lead-in wait comes after the key: the rig must be keyed by then.
    time.OnSleep = [&](std::chrono::nanoseconds d) {
        if (d == kPTTLead) stateWhilePlaying = pttState(probe.Value.get());
    };
    FakeEvents told;
    TransmitHooks h;
    h.Time = &time;
    h.PTT = &keyer;
    h.Winmm = &mm;
    h.Events = &told;
    h.PauseRX = [] { return PausedRX{}; };
    h.ResumeRX = [](const PausedRX&) {};

    Transmission t;
    t.Cfg = defaultConfig();
    t.Cfg.Keying = "HAMLIB PTT";
    Result<Bytes> frame = makeAX25("N0TST", "APQAV", "", "real rig");
    ASSERT_TRUE(frame.ok());
    t.Frame = frame.Value;
    Transmitter transmitter;
    runTransmission(t, time.now(), transmitter.take(), h);

    EXPECT_EQ(stateWhilePlaying, "1\n");
    EXPECT_EQ(pttState(probe.Value.get()), "0\n");
    const std::vector<std::string> log = told.logs();
    EXPECT_NE(std::find(log.begin(), log.end(), "TX stage PTT OFF"), log.end());
    EXPECT_FALSE(keyer.atRisk());
}

}  // namespace
}  // namespace qav
