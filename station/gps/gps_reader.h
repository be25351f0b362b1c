#pragma once
// The GPS reader: a thread that reads the NMEA receiver on the configured
// serial port and keeps the shared fix, and its owner, which starts it with
// a copy of the configuration and stops it through a stop signal.

#include <chrono>
#include <memory>

#include "common/clock.h"
#include "common/worker_threads.h"
#include "station/config/config.h"
#include "station/gps/gps_fix.h"
#include "station/serial/serial_ops.h"
#include "station/station_events.h"

namespace qav {

// What the reader reaches outside itself.
struct GPSReaderParts {
    const SerialOps* Serial = nullptr;
    GPSState* State = nullptr;
    Clock* Time = nullptr;
    // Told WindowNews::GPS when the status text or the fix changed.
    StationEvents* Events = nullptr;
};

// The reads' time-outs: a read returns after 100 ms without data, or 50 ms
// after the last byte of a burst, so a stop is seen within about 100 ms.
constexpr SerialTimeouts kGPSTimeouts{50, 0, 100, 0, 100};
constexpr size_t kGPSReadSize = 256;
constexpr std::chrono::milliseconds kGPSReadRetry{100};

// The reader thread's body: opens the port of cfg.GPSCOM at cfg.GPSBaud,
// then reads sentences into parts.State until stop is given. A port that
// does not open is "GPS: PORT ERR"; refused settings or time-outs are
// "GPS: CONFIG ERR" and end the reader. The port is closed on every way out.
void gpsLoop(const GPSReaderParts& parts, const Config& cfg, const StopSignal& stop);

// Owns at most one running reader.
class GPSReceiver {
public:
    explicit GPSReceiver(GPSReaderParts parts, std::chrono::milliseconds stopLimit = std::chrono::milliseconds(1000));
    // Stops the reader and waits for it, however long.
    ~GPSReceiver();
    GPSReceiver(const GPSReceiver&) = delete;
    GPSReceiver& operator=(const GPSReceiver&) = delete;

    // Stops any running reader, then starts one for cfg unless its position
    // source is "MANUAL / FIXED" or it names no port ("GPS: NO PORT").
    // The window is told in every case.
    void start(const Config& cfg);
    // Gives the running reader its stop signal and waits for it, at most the
    // stop limit (a read returns within its time-out). False when a reader
    // is still running after that; it ends once its read returns.
    bool stop();

    bool running() const { return readers_.running() > 0; }

private:
    GPSReaderParts parts_;
    std::chrono::milliseconds stopLimit_;
    std::shared_ptr<StopSignal> stop_;  // the running reader's; window thread only
    WorkerThreads readers_;
};

}  // namespace qav
