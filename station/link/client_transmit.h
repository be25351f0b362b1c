#pragma once
// The frames client programs hand over (KISS data frames, AGW sends) on
// their way to the air: a bounded queue any session thread may add to, and
// the sending loop that empties it on one thread of the station's. The loop
// waits for the channel as KISS asks (p-persistence on the channel
// parameters the clients set), takes the transmitter only when no other
// user of the radio holds it, and sends every frame waiting then in one
// keying, up to a burst's bound.
//
// Of the parameters a client may set, persistence and slot time are used.
// TXDELAY and TXtail are remembered and reported but the station keeps its
// own lead and tail, and the radio is half duplex: a client asking for full
// duplex still waits for a clear channel.

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/clock.h"
#include "common/error.h"
#include "station/config/config.h"
#include "station/link/kiss.h"
#include "station/tx/transmit_sequence.h"
#include "station/tx/tx_state.h"

namespace qav {

// Enough for a client's burst of beacons and messages, small enough that a
// client flooding the queue cannot hold the channel for more than a few
// minutes.
constexpr size_t kClientQueueFrames = 64;
// One keying's bound: the frames after these wait for the next round, so
// that the station's own transmissions and digipeats get the channel too.
constexpr size_t kClientBurstFrames = 8;
constexpr std::chrono::milliseconds kClientBurstAirTime{4000};

// The monitor line of a client's frame (AX.25 without FCS): a UI frame's as
// the monitor shows received ones, any other as the receive code describes
// frames it does not show.
std::string clientFrameLine(ByteView frame);

// The air time of a frame without FCS at 1200 baud, its FCS, the flag that
// follows it and the worst case of bit stuffing included.
std::chrono::milliseconds clientFrameAirTime(size_t frameBytes);

struct ClientTransmitHooks {
    Clock* Time = nullptr;
    // Given as the station ends: the loop's waits end at once and the
    // frames still queued are dropped.
    const StopSignal* Stop = nullptr;
    // The live configuration, read at each send.
    std::function<Config()> CurrentConfig;
    std::function<bool()> ChannelBusy;
    std::function<TransmitterClaim()> TakeTransmitter;
    // The draw of p-persistence.
    RandomByte Random;
    std::function<void(const std::string& message)> Log;
    // Runs the sending loop on a thread of its own.
    std::function<void(std::function<void()> body)> Spawn;
    // The transmit sequence's hooks; its ClientSent is replaced by Sent.
    TransmitHooks Sequence;
    // Each frame that went out (without FCS), once the keying ended.
    std::function<void(const Bytes& frame)> Sent;
};

class ClientTransmitter {
public:
    static constexpr std::chrono::milliseconds kBusyPoll{50};

    explicit ClientTransmitter(ClientTransmitHooks hooks, size_t limit = kClientQueueFrames);
    ClientTransmitter(const ClientTransmitter&) = delete;
    ClientTransmitter& operator=(const ClientTransmitter&) = delete;

    // Queues a frame (AX.25 without FCS) and starts the sending loop unless
    // it runs. Refused when the queue is full or the station is ending.
    // Any thread.
    Error push(Bytes frame);
    // Frames queued and not yet taken for a keying.
    size_t waiting() const;
    // Whether the sending loop runs.
    bool sending() const;

    // The channel parameters, as the last client command left them.
    void setParams(const KissParams& params);
    KissParams params() const;

private:
    void run();
    // Up to a burst's bound of the waiting frames, oldest first.
    std::vector<Bytes> takeBurst();
    // Every waiting frame, with one log line saying why.
    void dropAll(const char* why);
    // The loop ends once nothing waits; true when it is to end.
    bool finishIfIdle();

    const ClientTransmitHooks hooks_;
    const size_t limit_;
    PersistenceGate gate_;  // the sending loop's alone

    mutable std::mutex queueMu_;  // guards queue_ and running_, the queue's state
    std::deque<Bytes> queue_;
    bool running_ = false;
    mutable std::mutex paramsMu_;  // guards params_
    KissParams params_;
};

}  // namespace qav
