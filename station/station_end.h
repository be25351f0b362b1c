#pragma once
// The end of the station program, on every way out (the close box, Exit, a
// failed start-up): no thread runs into the exit with the transmitter keyed,
// a wave device open or shared state destroyed under it.

#include <chrono>
#include <functional>
#include <string>

#include "common/clock.h"
#include "common/worker_threads.h"
#include "station/gps/gps_reader.h"
#include "station/rx/decode_queue.h"
#include "station/rx/rx_engine.h"
#include "station/station_closing.h"
#include "station/station_events.h"
#include "station/tx/keyer.h"
#include "station/tx/transmit_queue.h"
#include "station/tx/tx_state.h"

namespace qav {

struct StationClosingParts {
    StationClosing* Closing = nullptr;  // the station's
    Transmitter* TX = nullptr;
    TransmitQueue* Requests = nullptr;
    std::function<void()> StopReceive;
    std::function<void()> Pump;  // the window thread's messages
    Keyer* PTT = nullptr;
    Clock* Time = nullptr;
    StationEvents* Events = nullptr;  // the log
    std::chrono::milliseconds TransmitterWait{5000};
};

// The start of closing (the close box or Exit), on the window thread: the
// station's closing reaches Closing, so from here on no transmission of any
// kind starts, and receive is off; the log says so, and whether a
// transmission had the transmitter at that moment (or the operator's
// request, accepted before, was about to). The waiting
// repeats and client frames are dropped; the operator's request still goes.
// Then it waits, answering the window's messages, up to TransmitterWait for
// the transmitter to be let go with nothing of the operator's waiting, and
// releases it itself if one still holds it.
void beginClosing(const StationClosingParts& parts);

struct StationEndParts {
    StationClosing* Closing = nullptr;      // the station's; PTT and Receiver move it on
    TransmitQueue* Requests = nullptr;
    WorkerThreads* Workers = nullptr;       // the transmitter thread, serving Requests
    std::function<void()> Pump;             // the window thread's messages
    Keyer* PTT = nullptr;
    RXEngine* Receiver = nullptr;
    DecodeQueue* Queue = nullptr;
    WorkerThreads* DecodeWorker = nullptr;  // serving Queue
    GPSReceiver* GPS = nullptr;
    StationEvents* Events = nullptr;  // the log
    std::chrono::milliseconds WorkerDrain{5000};
    std::chrono::milliseconds DecodeDrain{2000};
};

// Closes the station and its transmit queue, stops the GPS reader, waits for
// the workers to finish (pumping meanwhile, since a worker may be waiting
// for the window), releases whatever is still keyed (closing keying), shuts
// receive down for good without the capture file (waiting for the capture
// thread), then ends the decode worker. True when none of those threads is
// still running; each one that is gets a line in the log.
[[nodiscard]] bool endStation(const StationEndParts& parts);

}  // namespace qav
