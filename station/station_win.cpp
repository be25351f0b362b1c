/*
 * Fills in the platform table the station runs on under Windows: serial and sound access, the
 * program's folder and two ways to a Hamlib rig. The normal way starts a session and hands it over
 * behind the PTTRig interface. The other opens its own connection, sends only the release and
 * shares no state with the running session.
 */
#include "common/exe_dir.h"
#include "common/format.h"
#include "station/ptt/hamlib_session.h"
#include "station/station.h"

namespace qav {

namespace {

class StationRig final : public PTTRig {
public:
    explicit StationRig(HamlibSession session) : session_(std::move(session)) {}
    Error PTTTimeout(bool on, std::chrono::nanoseconds deadline) override { return session_.PTTTimeout(on, deadline); }
    void Close() override { session_.Close(); }

private:
    HamlibSession session_;
};

// rigctld serves several connections at once, so a second one can release
// the rig while the first is held by a thread that is stuck.
Error releaseRigAside(std::chrono::nanoseconds deadline) {
    // The cast drops any fraction of a millisecond. The connect and the command are each given the
    // full deadline, not a share of it.
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(deadline);
    Result<std::unique_ptr<Conn>> conn = dialTCP(format("%s:%d", kRigctldHost, kRigctldPort), timeout);
    if (!conn.ok()) return conn.Err;
    HamlibSession aside(nullptr, std::move(conn.Value));
    return aside.PTTTimeout(false, deadline);
}

}  // namespace

StationPlatform windowsStationPlatform() {
    StationPlatform p;
    p.Winmm = &winmm();
    p.Serial = &windowsSerialOps();
    p.StartHamlib = [](const Config& cfg, const std::string& logFile,
                       StationEvents& events) -> Result<std::unique_ptr<PTTRig>> {
        Result<HamlibSession> session = startHamlib(cfg, logFile, events);
        if (!session.ok()) return session.Err;
        // The session moves into the adapter, so the caller's pointer owns it from here.
        return std::unique_ptr<PTTRig>(new StationRig(std::move(session.Value)));
    };
    p.ReleaseRigAside = releaseRigAside;
    p.Folder = exeDir();
    return p;
}

}  // namespace qav
