#include "station/tx/station_transmit.h"

#include "common/worker_threads.h"
#include "station/config/config.h"
#include "station/config/log.h"
#include "station/rx/rx_engine.h"
#include "station/rx/rx_update.h"
#include "station/tx/digi_transmit.h"
#include "station/tx/station_keyer.h"
#include "station/tx/tx_state.h"

namespace qav {

namespace {

void postMonitorLine(const std::string& line) {
    RXUpdate u;
    u.Monitor.push_back(line);
    postRX(std::move(u));
}

void startStationDigiTransmit(DigiCandidate candidate) {
    DigiTransmitHooks h;
    h.CurrentConfig = currentConfig;
    h.TakeTransmitter = takeTransmitter;
    h.Forget = [](const Sha256Digest& fp) { stationDigipeater().digiForget(fp); };
    h.Log = logText;
    h.MonitorLine = postMonitorLine;
    h.RefreshMode = [] { postTXStatus(1); };
    h.Transmit = [](Transmission t) {
        stationWorkers().start([t = std::move(t)] {
            const TransmitHooks hooks = stationTransmitHooks();
            runTransmission(t, hooks.Time->now(), hooks);
        });
    };
    startDigiTransmit(std::move(candidate), h);
}

DigiScheduleHooks stationDigiScheduleHooks() {
    DigiScheduleHooks h;
    h.CurrentConfig = currentConfig;
    h.Log = logText;
    h.MonitorLine = postMonitorLine;
    h.ChannelBusy = [] { return rxEngine().ChannelBusy(); };
    h.Closing = stationClosing;
    h.Spawn = [](std::function<void()> body) { stationWorkers().start(std::move(body)); };
    h.StartTransmit = startStationDigiTransmit;
    return h;
}

}  // namespace

void resumeStationReceive(const PausedRX& paused) {
    if (!stationClosing()) rxEngine().ResumeAfterTX(paused.ID, paused.Name, paused.Threshold);
}

TransmitHooks stationTransmitHooks() {
    TransmitHooks h;
    h.PTT = &stationKeyer();
    h.Winmm = &winmm();
    h.Log = logText;
    h.Status = setTXStatus;
    h.PauseRX = [] { return rxEngine().PauseForTX(); };
    h.ResumeRX = resumeStationReceive;
    h.ReleaseTransmitter = releaseTransmitter;
    h.RefreshMode = [] { postTXStatus(1); };
    h.MonitorLine = postMonitorLine;
    h.Forget = [](const Sha256Digest& fp) { stationDigipeater().digiForget(fp); };
    return h;
}

DigiScheduler& stationDigipeater() {
    static DigiScheduler* const digipeater = new DigiScheduler(stationDigiScheduleHooks());
    return *digipeater;
}

}  // namespace qav
