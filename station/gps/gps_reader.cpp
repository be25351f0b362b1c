#include "station/gps/gps_reader.h"

#include <utility>

#include "common/format.h"
#include "station/config/choices.h"
#include "station/gps/nmea.h"
#include "station/serial/com_port_name.h"
#include "station/serial/serial_port.h"

namespace qav {

namespace {

void notify(const GPSReaderParts& parts) {
    if (parts.Events != nullptr) parts.Events->news(WindowNews::GPS);
}

void readSentences(const GPSReaderParts& parts, SerialPort& port, const StopSignal& stop) {
    NMEALineAssembler lines;
    char buffer[kGPSReadSize];
    while (!stop.given()) {
        Result<size_t> got = port.read(buffer, sizeof buffer);
        if (!got.ok()) {
            // An unplugged receiver, say: tried again until stopped; the fix
            // turns invalid by its age meanwhile.
            parts.Time->waitFor(kGPSReadRetry, stop);
            continue;
        }
        lines.feed(buffer, got.Value, [&](std::string_view line) {
            const NMEASentence s = parseNMEA(line, parts.Time->now(), parts.Time->wallNow());
            if (!s.Accepted) return;
            parts.State->accept(s.Fix, s.KeepsMotion);
            notify(parts);
        });
    }
}

}  // namespace

void gpsLoop(const GPSReaderParts& parts, const Config& cfg, const StopSignal& stop) {
    Result<SerialPort> opened = SerialPort::open(*parts.Serial, normalizeCOM(cfg.GPSCOM));
    if (!opened.ok()) {
        parts.State->clearFix("GPS: PORT ERR");
        notify(parts);
        return;
    }
    SerialPort port = std::move(opened.Value);
    // Without its time-outs a read may wait for data for ever and the reader
    // would never see its stop signal, keeping the port from the next one.
    if (port.configure(format("baud=%lld parity=N data=8 stop=1", static_cast<long long>(cfg.GPSBaud))) ||
        port.setTimeouts(kGPSTimeouts)) {
        parts.State->setStatus("GPS: CONFIG ERR");
        notify(parts);
        return;
    }
    // The reads work without it, only with older data first.
    (void)port.purge(SerialPurge::RXClear);
    parts.State->setStatus("GPS: NO FIX");
    notify(parts);
    readSentences(parts, port, stop);
}

GPSReceiver::GPSReceiver(GPSReaderParts parts, std::chrono::milliseconds stopLimit)
    : parts_(std::move(parts)), stopLimit_(stopLimit) {}

GPSReceiver::~GPSReceiver() {
    if (stop_) stop_->give();
}

void GPSReceiver::start(const Config& cfg) {
    stop();
    if (positionSourceOf(cfg.PositionSource) == PositionSourceKind::Manual) {
        notify(parts_);
        return;
    }
    if (normalizeCOM(cfg.GPSCOM).empty()) {
        parts_.State->setStatus("GPS: NO PORT");
        notify(parts_);
        return;
    }
    stop_ = std::make_shared<StopSignal>();
    readers_.start([parts = parts_, cfg, stop = stop_] { gpsLoop(parts, cfg, *stop); });
}

bool GPSReceiver::stop() {
    if (stop_) {
        stop_->give();
        stop_.reset();
    }
    return readers_.waitAll(stopLimit_);
}

}  // namespace qav
