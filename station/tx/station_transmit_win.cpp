#include "station/tx/station_transmit.h"

#include <atomic>

#include "common/worker_threads.h"
#include "station/config/config.h"
#include "station/config/log.h"
#include "station/rx/rx_engine.h"
#include "station/rx/rx_update.h"
#include "station/tx/digi_transmit.h"
#include "station/tx/station_keyer.h"

namespace qav {

namespace {

std::atomic<TXStatusWake> wakeUp{nullptr};

void postMonitorLine(const std::string& line) {
    RXUpdate u;
    u.Monitor.push_back(line);
    postRX(std::move(u));
}

void startStationDigiTransmit(DigiCandidate candidate) {
    DigiTransmitHooks h;
    h.CurrentConfig = currentConfig;
    h.TakeTransmitter = [] { return stationTransmitter().take(); };
    h.Forget = [](const Sha256Digest& fp) { stationDigipeater().digiForget(fp); };
    h.Log = logText;
    h.MonitorLine = postMonitorLine;
    h.RefreshMode = [] { postTXStatus(1); };
    h.Transmit = [](Transmission t, TransmitterClaim claim) {
        stationWorkers().start([t = std::move(t), claim = std::move(claim)]() mutable {
            const TransmitHooks hooks = stationTransmitHooks();
            runTransmission(t, hooks.Time->now(), std::move(claim), hooks);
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
    h.Closing = [] { return stationTransmitter().closing(); };
    h.Spawn = [](std::function<void()> body) { stationWorkers().start(std::move(body)); };
    h.StartTransmit = startStationDigiTransmit;
    return h;
}

}  // namespace

void resumeStationReceive(const PausedRX& paused) {
    if (!stationTransmitter().closing()) rxEngine().ResumeAfterTX(paused.ID, paused.Name, paused.Threshold);
}

TransmitHooks stationTransmitHooks() {
    TransmitHooks h;
    h.PTT = &stationKeyer();
    h.Winmm = &winmm();
    h.Log = logText;
    h.Status = [](const std::string& text) { stationTransmitter().setStatus(text); };
    h.PauseRX = [] { return rxEngine().PauseForTX(); };
    h.ResumeRX = resumeStationReceive;
    h.RefreshMode = [] { postTXStatus(1); };
    h.MonitorLine = postMonitorLine;
    h.Forget = [](const Sha256Digest& fp) { stationDigipeater().digiForget(fp); };
    return h;
}

Transmitter& stationTransmitter() {
    static Transmitter* const transmitter =
        new Transmitter([](TransmitterNews news) { postTXStatus(news == TransmitterNews::Released ? 1 : 0); });
    return *transmitter;
}

void setTXStatusWake(TXStatusWake wake) { wakeUp.store(wake); }

void postTXStatus(int refreshMode) {
    if (TXStatusWake wake = wakeUp.load()) wake(refreshMode);
}

DigiScheduler& stationDigipeater() {
    static DigiScheduler* const digipeater = new DigiScheduler(stationDigiScheduleHooks());
    return *digipeater;
}

}  // namespace qav
