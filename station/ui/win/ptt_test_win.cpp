// The PTT TEST button: the test sequence on the station's receive engine,
// serial ports, rigctld, log and message boxes.

#include <thread>

#include "station/config/config.h"
#include "station/config/log.h"
#include "station/ptt/hamlib_session.h"
#include "station/ptt/serial_ptt.h"
#include "station/rx/rx_engine.h"
#include "station/tx/ptt_test_sequence.h"
#include "station/tx/tx_state.h"
#include "station/ui/win/main_window_win.h"
#include "station/ui/win/radio_dialog_win.h"

namespace qav {

namespace {

class StationRig : public PTTRig {
public:
    explicit StationRig(HamlibSession session) : session_(std::move(session)) {}
    Error PTTTimeout(bool on, std::chrono::nanoseconds deadline) override { return session_.PTTTimeout(on, deadline); }
    void Close() override { session_.Close(); }

private:
    HamlibSession session_;
};

PTTTestHooks stationPTTTestHooks() {
    PTTTestHooks h;
    h.Box = [](const std::string& caption, const std::string& text, unsigned style) { msgBox(caption, text, style); };
    h.Log = [](const std::string& message) { logLine("%s", message.c_str()); };
    h.Status = [](const std::string& text) { setTXStatus(text); };
    // The window refreshes SEND whenever the flag changes hands.
    h.TakeTransmitter = [] {
        if (!takeTransmitter()) return false;
        postTXStatus(1);
        return true;
    };
    h.ReleaseTransmitter = [] {
        releaseTransmitter();
        postTXStatus(1);
    };
    h.PauseRX = [] { return rxEngine().PauseForTX(); };
    h.ResumeRX = [](const PausedRX& p) { rxEngine().ResumeAfterTX(p.ID, p.Name, p.Threshold); };
    h.Sleep = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); };
    h.ExternalPTT = [](const std::string& port, const std::string& line, bool on, bool invert) {
        return setExternalPTT(port, line, on, invert);
    };
    h.StartHamlib = [](const Config& cfg) -> Result<std::unique_ptr<PTTRig>> {
        Result<HamlibSession> session = startHamlib(cfg);
        if (!session.ok()) return session.Err;
        return std::unique_ptr<PTTRig>(new StationRig(std::move(session.Value)));
    };
    return h;
}

}  // namespace

void pttTest() {
    radioCapture();
    const Config cfg = currentConfig();
    std::thread([cfg] { runPTTTest(cfg, stationPTTTestHooks()); }).detach();
}

}  // namespace qav
