#include "station/link/client_transmit.h"

#include <algorithm>
#include <optional>

#include "common/format.h"
#include "station/config/choices.h"
#include "station/link/ax25_fields.h"
#include "station/modem/ax25.h"
#include "station/modem/bell202.h"
#include "station/modem/well_formed_frame.h"

namespace qav {

std::string clientFrameLine(ByteView frame) {
    const Bytes sent = withFCS(frame);
    if (std::optional<std::string> line = parseAX25(sent)) return *line;
    if (std::optional<std::string> line = otherFrameLine(sent)) return *line;
    // A frame the receive code would not take (an address it could not
    // type, say) still goes out as the client asked; its line says what
    // can be said of it.
    Result<AX25Fields> fields = splitAX25(frame);
    if (!fields.ok()) return format("<%d bytes>", static_cast<int>(frame.size));
    const AX25Fields& f = fields.Value;
    return format("%s>%s: <%d bytes>", formatAddr(f.Source.Call, f.Source.SSID).c_str(),
                  formatAddr(f.Destination.Call, f.Destination.SSID).c_str(), static_cast<int>(frame.size));
}

std::chrono::milliseconds clientFrameAirTime(size_t frameBytes) {
    // A stuffed 0 after every five 1s at worst: six bits for five.
    const size_t bits = ((frameBytes + 2) * 8 * 6 + 4) / 5 + 8;
    return std::chrono::milliseconds((bits * 1000 + bell202::kBitRate - 1) / bell202::kBitRate);
}

ClientTransmitter::ClientTransmitter(ClientTransmitHooks hooks, size_t limit)
    : hooks_(std::move(hooks)), limit_(limit), gate_(hooks_.Random) {}

Error ClientTransmitter::push(Bytes frame) {
    // A frame queued after the loop has emptied the queue for the end
    // starts a loop that sees the stop and drops it: nothing queued is
    // ever left behind unlogged.
    if (hooks_.Stop->given()) return Error::fail("the station is closing");
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(queueMu_);
        if (queue_.size() >= limit_)
            return Error::fail(format("the transmit queue is full (%d frames waiting)", static_cast<int>(limit_)));
        queue_.push_back(std::move(frame));
        start = !running_;
        running_ = true;
    }
    if (start) hooks_.Spawn([this] { run(); });
    return Error();
}

size_t ClientTransmitter::waiting() const {
    std::lock_guard<std::mutex> lock(queueMu_);
    return queue_.size();
}

bool ClientTransmitter::sending() const {
    std::lock_guard<std::mutex> lock(queueMu_);
    return running_;
}

void ClientTransmitter::setParams(const KissParams& params) {
    std::lock_guard<std::mutex> lock(paramsMu_);
    params_ = params;
}

KissParams ClientTransmitter::params() const {
    std::lock_guard<std::mutex> lock(paramsMu_);
    return params_;
}

std::vector<Bytes> ClientTransmitter::takeBurst() {
    std::vector<Bytes> burst;
    std::chrono::milliseconds air{0};
    std::lock_guard<std::mutex> lock(queueMu_);
    while (!queue_.empty() && burst.size() < kClientBurstFrames) {
        const std::chrono::milliseconds next = clientFrameAirTime(queue_.front().size());
        if (!burst.empty() && air + next > kClientBurstAirTime) break;
        air += next;
        burst.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    return burst;
}

void ClientTransmitter::dropAll(const char* why) {
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(queueMu_);
        dropped = queue_.size();
        queue_.clear();
    }
    if (dropped > 0) hooks_.Log(format("CLIENT TX dropped %d frame(s): %s", static_cast<int>(dropped), why));
}

bool ClientTransmitter::finishIfIdle() {
    std::lock_guard<std::mutex> lock(queueMu_);
    if (!queue_.empty()) return false;
    running_ = false;
    return true;
}

void ClientTransmitter::run() {
    Clock& clock = *hooks_.Time;
    const StopSignal& stop = *hooks_.Stop;
    while (!finishIfIdle()) {
        if (stop.given()) {
            dropAll("the station is closing");
            continue;
        }
        Config live = hooks_.CurrentConfig();
        if (keyingOf(live.Keying) == KeyingKind::ReceiveOnly) {
            dropAll("keying is RECEIVE ONLY");
            continue;
        }
        if (modeOf(live.Mode) == ModeKind::Monitor) {
            dropAll("mode is MONITOR");
            continue;
        }
        KissParams p = params();
        p.FullDuplex = false;  // the radio cannot hear while it sends
        switch (gate_.decide(hooks_.ChannelBusy(), p)) {
            case ChannelAccess::WaitClear:
                (void)clock.waitFor(kBusyPoll, stop);
                continue;
            case ChannelAccess::WaitSlot:
                (void)clock.waitFor(slotDuration(p), stop);
                continue;
            case ChannelAccess::Transmit:
                break;
        }
        TransmitterClaim claim = hooks_.TakeTransmitter();
        switch (claim.answer()) {
            case TransmitterClaim::Busy:
                // A slot time of 0 would otherwise spin for as long as an
                // operator's transmission lasts.
                (void)clock.waitFor(std::max<std::chrono::milliseconds>(slotDuration(p), kBusyPoll), stop);
                continue;
            case TransmitterClaim::Closing:
                dropAll("the station is closing");
                continue;
            case TransmitterClaim::Taken:
                break;
        }
        Transmission t;
        t.Kind = TransmitKind::Client;
        t.Automatic = true;
        t.Cfg = std::move(live);
        t.Frames = takeBurst();
        for (const Bytes& f : t.Frames) t.Lines.push_back(clientFrameLine(f));
        TransmitHooks sequence = hooks_.Sequence;
        sequence.ClientSent = hooks_.Sent;
        runTransmission(t, clock.now(), std::move(claim), sequence);
    }
}

}  // namespace qav
